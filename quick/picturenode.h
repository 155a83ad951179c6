#ifndef PICTURENODE_H
#define PICTURENODE_H

#include "dotmatrixrenderer.h"

#include <QtQuick/QSGNode>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QQuickWindow;
class QSGImageNode;
class QSGTexture;
QT_END_NAMESPACE

namespace uDotrel {

/*! The display as one composed picture in textures: a change of many rows uploads the whole
    picture as one texture, the base; a change of a few uploads just their bands, drawn over the
    base until the next whole upload. For scene graphs that draw no textured geometry of ours
    (Qt Quick's software renderer, which shares a picture with its texture) and for glyphs too
    large for one texture. Everything lives and dies with the node on the render thread, so a
    texture still waiting for its upload never outlives the pixels it reads. */
class PictureNode : public QSGNode
{
public:
    PictureNode();
    ~PictureNode() override;

    /*! Shows \a state on a display of \a size at \a scale device pixels per pixel; of a display
        too large for one picture, the part \a visible. */
    void update(QQuickWindow *window, const QRect &visible, QSize size, int scale, const DotMatrixState &state);

private:
    // One texture shown by one image node, at a rectangle of the display in device pixels.
    struct Tile
    {
        QRect rect;
        QSGImageNode *node = nullptr;
        std::unique_ptr<QSGTexture> texture;
    };

    void clearTiles();
    void setTiles(const QRect &newArea, int newScale, const std::vector<QRect> &baseRects,
                  const std::vector<QRect> &bandRects);
    void clearBands();
    bool upload(Tile &tile, QQuickWindow *window);

    DotMatrixRenderer m_renderer;
    QRect m_area;              // of the picture, device pixels
    int m_scale = 0;
    std::vector<Tile> m_base;  // the whole area, in pieces no larger than a tile may be
    std::vector<Tile> m_bands; // one per row of cells; a node only once the row has changed
};

} // namespace uDotrel

#endif // PICTURENODE_H
