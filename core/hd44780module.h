// SPDX-License-Identifier: MIT
#ifndef HD44780MODULE_H
#define HD44780MODULE_H

#include "dotrelcore_export.h"
#include "recording.h"
#include "uHD44780Rom.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <memory>

namespace uDotrel {

class DotMatrixModel;
class Hd44780ModulePrivate;
class THD44780;

/*! A character LCD module as it is sold: a glass of \a columns x \a rows cells, driven by one
    HD44780, or by two when the glass has more than 80 cells (40 x 4, 27 x 4: the upper half's
    controller and the lower half's), and the light behind it.

    Every program that builds a module builds it here: the controllers are set up on the model,
    show whole character cells, and share one ROM. The glass's look (how far the backlight is lit
    and the contrast) recolours the model from the colours it had when the module was made. */
class DOTREL_CORE_EXPORT Hd44780Module : public QObject
{
    Q_OBJECT

public:
    /*! Drives \a model, resized to \a columns x \a rows; a model of its own when null. */
    Hd44780Module(int columns, int rows, DotMatrixModel *model = nullptr,
                  QObject *parent = nullptr);
    ~Hd44780Module() override;

    DotMatrixModel *model() const;
    int columns() const;
    int rows() const;

    /*! Every controller: one, or the upper half's and then the lower half's. */
    QList<THD44780 *> controllers() const;
    /*! The controller at \a index of controllers(); the first without one. */
    THD44780 *controller(int index = 0) const;

    THD44780Rom rom() const;
    /*! Gives every controller \a rom. */
    void setRom(THD44780Rom rom);

    /*! The chip every controller is (default THD44780::Hd44780). */
    THD44780::TVariant variant() const;
    /*! Makes every controller the chip \a variant, just powered on. A WS0010's glass takes the
        oled-yellow scheme unless the model's colours are not its scheme's, and no backlight dims it. */
    void setVariant(THD44780::TVariant variant);

    /*! How the glass looks: the backlight in percent of full (50 is as dark as it gets) and the
        contrast (0-255, 128 the module's own). */
    int lightPercent() const;
    int contrast() const;
    void setLook(int lightPercent, int contrast);
    /*! The module as a recording's header gives it: size, ROM and the glass's lit colours. */
    Recording::Header litGlass() const;

    /*! What the module shows at its natural size, drawn as every view draws it; null when the
        picture is too large to allocate. */
    QImage picture() const;

Q_SIGNALS:
    /*! The backlight or the contrast changed how the glass looks. */
    void lookChanged(int lightPercent, int contrast);

private:
    std::unique_ptr<Hd44780ModulePrivate> d;
};

} // namespace uDotrel

#endif // HD44780MODULE_H
