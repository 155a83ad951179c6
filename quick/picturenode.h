// SPDX-License-Identifier: MIT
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

/*! The display as one composed picture in textures, one band of full width per row of cells
    (cut where a texture would grow beyond 2048 pixels a side): a change uploads the bands of the
    rows it touches. The bands do not overlap, so a faded item blends each pixel once. For scene
    graphs that draw no textured geometry of ours (Qt Quick's software renderer, which shares a
    picture with its texture) and for glyphs too large for one texture. Everything lives and dies
    with the node on the render thread, so a texture still waiting for its upload never outlives
    the pixels it reads.

    It is an opacity node, always at 1: Qt Quick's software renderer gives a node added later
    the opacity of a faded item only when the node's parent is an opacity, transform or clip
    node. */
class PictureNode : public QSGOpacityNode
{
public:
    PictureNode();
    ~PictureNode() override;

    /*! Shows \a state on a display of \a size at \a ratio device pixels per pixel; of a display
        too large for one picture, the part \a visible. */
    void update(QQuickWindow *window, const QRect &visible, QSize size, qreal ratio, const DotMatrixState &state);

private:
    // One texture shown by one image node, at a rectangle of the display in device pixels.
    struct Band
    {
        QRect rect;
        QSGImageNode *node = nullptr;
        std::unique_ptr<QSGTexture> texture;
    };

    void clearBands();
    bool upload(Band &band, QQuickWindow *window);

    DotMatrixRenderer m_renderer;
    QRect m_area; // of the picture, device pixels
    qreal m_ratio = 0;
    std::vector<Band> m_bands; // a node only once the band has pixels
};

} // namespace uDotrel

#endif // PICTURENODE_H
