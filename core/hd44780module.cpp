// SPDX-License-Identifier: MIT
#include "hd44780module.h"

#include "dotmatrixmodel.h"
#include "dotmatrixpicture.h"
#include "dotmatrixrenderer.h"
#include "uHD44780.h"

namespace uDotrel {

// Sets up one or two controllers on a single dot-matrix model, gives them the same ROM and chip,
// and colours the model for the light and contrast asked for. Controllers and pictures meet only
// in the model: the controllers are attached to it, and picture() renders its state. The private
// data holds the look and the colours it is derived from, which setVariant may replace before it
// calls setLook.
class Hd44780ModulePrivate
{
public:
    DotMatrixModel *model = nullptr;
    QList<THD44780 *> controllers;
    DotMatrixRenderer renderer;
    // The colours before light and contrast are applied. The model holds the adjusted ones, so
    // setLook starts from these and repeated calls do not compound.
    TColor litFore = 0;
    TColor litBack = 0;
    TColor litPanel = 0;
    int lightPercent = 100;
    int contrast = 128;
};

// The controllers, and a model made here, are children of this object and go with it; a model
// passed in keeps its own parent.
Hd44780Module::Hd44780Module(int columns, int rows, DotMatrixModel *model, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Hd44780ModulePrivate>())
{
    d->model = model ? model : new DotMatrixModel(this);
    d->litFore = d->model->foreColor();
    d->litBack = d->model->backColor();
    d->litPanel = d->model->panelColor();

    auto *upper = new THD44780(d->model, this);
    d->controllers.append(upper);
    if (THD44780::ControllersFor(columns, rows) == 2) {
        // Each controller has half of the rows; the lower one's are drawn below the upper's.
        auto *lower = new THD44780(d->model, this);
        upper->SetPart(THD44780::UpperHalf);
        lower->SetPart(THD44780::LowerHalf);
        // The size given is that of one half: a 40 x 4 glass passes 40 x 2 here.
        upper->SetSize(columns, rows / 2);
        lower->SetFullCells(true);
        lower->Refresh();
        d->controllers.append(lower);
    } else {
        upper->SetSize(columns, rows);
    }
    upper->SetFullCells(true);
}

Hd44780Module::~Hd44780Module() = default;

DotMatrixModel *Hd44780Module::model() const
{
    return d->model;
}

int Hd44780Module::columns() const
{
    return d->model->columns();
}

int Hd44780Module::rows() const
{
    return d->model->rows();
}

QList<THD44780 *> Hd44780Module::controllers() const
{
    return d->controllers;
}

THD44780 *Hd44780Module::controller(int index) const
{
    // An index out of range, negative ones included, gives the first controller; the constructor
    // always appends one, so constFirst() has something to return.
    return d->controllers.value(index, d->controllers.constFirst());
}

THD44780Rom Hd44780Module::rom() const
{
    // The first controller speaks for both, since setRom gives them the same ROM.
    return d->controllers.constFirst()->Rom();
}

void Hd44780Module::setRom(THD44780Rom rom)
{
    for (THD44780 *controller : std::as_const(d->controllers))
        controller->SetRom(rom);
}

THD44780::TVariant Hd44780Module::variant() const
{
    return d->controllers.constFirst()->Variant();
}

// An OLED's glass is its own: black, its dots lit in Winstar's yellow, unless the model's colours
// are not its scheme's (a recording's, say).
void Hd44780Module::setVariant(THD44780::TVariant variant)
{
    if (variant == this->variant())
        return;
    for (THD44780 *controller : std::as_const(d->controllers))
        controller->SetVariant(variant);
    const TColorScheme scheme = ColorSchemeColors(d->model->colorScheme());
    const bool ownColours = d->model->colorScheme() == lcdcCustom || d->model->foreColor() != scheme.fore
                            || d->model->backColor() != scheme.back
                            || d->model->panelColor() != scheme.panel;
    if (variant != THD44780::Ws0010 || ownColours)
        return;
    d->model->setColorScheme(lcdcOledYellow);
    // The lit colours must be read after the scheme changes and before setLook, which would
    // otherwise bring back the old glass.
    d->litFore = d->model->foreColor();
    d->litBack = d->model->backColor();
    d->litPanel = d->model->panelColor();
    setLook(d->lightPercent, d->contrast);
}

int Hd44780Module::lightPercent() const
{
    return d->lightPercent;
}

int Hd44780Module::contrast() const
{
    return d->contrast;
}

// Lower contrast fades the lit dots into the unlit ones; higher darkens the unlit ones towards
// the lit. 128 and full light are the display's own colours.
void Hd44780Module::setLook(int lightPercent, int contrast)
{
    d->lightPercent = lightPercent;
    d->contrast = contrast;
    TColor fore = 0;
    TColor back = 0;
    TColor panel = 0;
    // An OLED has no backlight to dim.
    const int light = variant() == THD44780::Ws0010 ? 100 : lightPercent;
    Recording::glassColours(litGlass(), light, contrast, &fore, &back, &panel);
    d->model->setColors(fore, back, panel);
    // Carries the light asked for, even where an OLED was coloured at 100, and is sent on each
    // call, whether or not the values changed.
    Q_EMIT lookChanged(lightPercent, contrast);
}

// Takes the lit colours, not the model's current ones, so a dimmed glass is still described at
// full light.
Recording::Header Hd44780Module::litGlass() const
{
    Recording::Header header;
    header.columns = columns();
    header.rows = rows();
    header.rom = rom();
    header.fore = d->litFore;
    header.back = d->litBack;
    header.panel = d->litPanel;
    return header;
}

QImage Hd44780Module::picture() const
{
    if (pictureTooLarge(*d->model))
        return QImage();
    QImage image(d->model->naturalSize(), QImage::Format_RGB32);
    // The allocation can fail even after the size check; the null image is then returned undrawn.
    if (!image.isNull())
        d->renderer.render(image, d->model->state());
    return image;
}

} // namespace uDotrel
