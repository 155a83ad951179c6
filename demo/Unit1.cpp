// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "ui_Unit1.h"
#include "uAnsiCodePage.h"
#include "uAppIcon.h"
#include "uCharacterSets.h"

#include "dotmatrixmodel.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaEnum>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QWindow>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <array>

using namespace uDotrel;

namespace {

constexpr int kClientWidth = 597;
constexpr int kClientHeight = 403;
constexpr int kFontPixelSize = 11;
const char kTahomaFile[] = "/usr/share/wine/fonts/tahoma.ttf";

// An up-down's Max: written only when it changes, so that an idle update changes nothing.
void SetMax(QSpinBox *upDown, int value)
{
    if (upDown->maximum() != value)
        upDown->setMaximum(value);
}

// The names of an enumeration's values from the lowest to the highest ordinal, as run-time type
// information gives them.
template <typename Enum>
QStringList EnumNames()
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    int low = 0;
    int high = -1;
    for (int i = 0; i < meta.keyCount(); ++i) {
        low = i == 0 ? meta.value(i) : std::min(low, meta.value(i));
        high = i == 0 ? meta.value(i) : std::max(high, meta.value(i));
    }
    QStringList names;
    for (int value = low; value <= high; ++value)
        names << QString::fromLatin1(meta.valueToKey(value));
    return names;
}

QString TahomaFamily()
{
    static const QString family = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        if (!QFileInfo::exists(QString::fromLatin1(kTahomaFile)))
            return QString();
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kTahomaFile));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace

QFont DemoFont()
{
    QFont font;
    const QString tahoma = TahomaFamily();
    if (!tahoma.isEmpty()) {
        font.setFamily(tahoma);
    } else {
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kFontPixelSize);
    return font;
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    // Reading the form description: every control with its stored values and bound handlers.
    ui->setupUi(this);
    ui->Dotrel->SetPopupMenu(ui->PopupMenu1);

    // Single, non-resizable border; system menu and minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(DotrelAppIcon());

    // The form font, given to every control: under an application style sheet a child does not
    // inherit its parent's font.
    const QFont font = DemoFont();
    setFont(font);
    for (QWidget *control : findChildren<QWidget *>())
        control->setFont(font);
    // Labels size themselves to their captions, except the right-aligned X and Y.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label != ui->Label2 && label != ui->Label3)
            label->adjustSize();
    }
    // The spin fields take digits only and keep the input method closed.
    for (QSpinBox *upDown : findChildren<QSpinBox *>()) {
        upDown->setAttribute(Qt::WA_InputMethodEnabled, false);
        for (QLineEdit *edit : upDown->findChildren<QLineEdit *>())
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    }

    CenterOnScreen();

    // The framework's idle-time action update: each time the event queue has run empty.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TForm1::ApplicationIdle);
    }
}

TForm1::~TForm1() = default;

// Centres the window with its frame on the screen, as far as the frame is known yet.
void TForm1::CenterOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && !FPlaced) {
        FPlaced = true;
        CenterOnScreen(); // now that the window exists, with its frame
    }
    QWidget::showEvent(event);
    if (!event->spontaneous() && FOnShow)
        (this->*FOnShow)();
}

void TForm1::ApplicationIdle()
{
    if (isVisible() && isEnabled())
        UpdateActions();
}

QStringList TForm1::MemoLines() const
{
    QStringList lines;
    const QTextDocument *document = ui->Memo1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text().split(QChar::LineSeparator);
    // Like the edit control's line count: a last line that is empty does not count.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString TForm1::MemoText() const
{
    QStringList lines;
    const QTextDocument *document = ui->Memo1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text().split(QChar::LineSeparator);
    return lines.join(QStringLiteral("\r\n"));
}

void TForm1::FormShow()
{
    FOnShow = nullptr;

    TDotrel *Dotrel = ui->Dotrel;
    ui->udColumns->setValue(Dotrel->LCDColumns());
    ui->udRows->setValue(Dotrel->LCDRows());
    ui->udCellSize->setValue(Dotrel->CellSize());
    ui->udCellGap->setValue(Dotrel->CellGap());

    SetMax(ui->udPosX, ui->udColumns->value() - 1);
    SetMax(ui->udPosY, ui->udRows->value() - 1);

    ui->chbCursorBlink->setChecked(Dotrel->CursorBlink());
    ui->chbShowCursor->setChecked(Dotrel->ShowCursor());

    ui->udPaddingLeft->setValue(Dotrel->Padding()->Left());
    ui->udPaddingRight->setValue(Dotrel->Padding()->Right());
    ui->udPaddingTop->setValue(Dotrel->Padding()->Top());
    ui->udPaddingBottom->setValue(Dotrel->Padding()->Bottom());

    ui->udPosX->setValue(Dotrel->CursorPos()->X());
    ui->udPosY->setValue(Dotrel->CursorPos()->Y());

    ui->cbPanelType->addItems(EnumNames<TLCDColor>());
    ui->cbPanelType->setCurrentIndex(int(Dotrel->LCDColor()));

    ui->cbCursorType->addItems(EnumNames<TLCDCursorType>());
    ui->cbCursorType->setCurrentIndex(int(Dotrel->CursorType()));
}

void TForm1::UpdateActions()
{
    // 1. The framework's own action update: the form has no actions that update themselves.
    TDotrel *Dotrel = ui->Dotrel;

    // 2.-3. Grid first, then the cursor limits that follow it.
    Dotrel->SetLCDColumns(quint8(ui->udColumns->value()));
    Dotrel->SetLCDRows(quint8(ui->udRows->value()));
    SetMax(ui->udPosX, ui->udColumns->value() - 1);
    SetMax(ui->udPosY, ui->udRows->value() - 1);

    // 4. Dot geometry.
    Dotrel->SetCellSize(quint8(ui->udCellSize->value()));
    Dotrel->SetCellGap(quint8(ui->udCellGap->value()));

    // 5. Cursor visibility and blinking.
    Dotrel->SetCursorBlink(ui->chbCursorBlink->isChecked());
    Dotrel->SetShowCursor(ui->chbShowCursor->isChecked());

    // 6. Padding, one side after the other.
    Dotrel->Padding()->SetLeft(ui->udPaddingLeft->value());
    Dotrel->Padding()->SetRight(ui->udPaddingRight->value());
    Dotrel->Padding()->SetTop(ui->udPaddingTop->value());
    Dotrel->Padding()->SetBottom(ui->udPaddingBottom->value());

    // 7. The cursor last, so that a value too large for a just-shrunk grid is refused.
    Dotrel->CursorPos()->SetX(quint8(ui->udPosX->value()));
    Dotrel->CursorPos()->SetY(quint8(ui->udPosY->value()));
}

void TForm1::btnAPrintClick()
{
    ui->Dotrel->ClearScreen();
    ui->Dotrel->APrint(0, uAnsiCodePage::UnicodeToAnsi(MemoText()));
}

void TForm1::btnLPrintClick()
{
    TDotrel *Dotrel = ui->Dotrel;
    Dotrel->ClearScreen();
    const QStringList lines = MemoLines();
    for (int i = 0; i < Dotrel->LCDRows(); ++i) {
        if (i < lines.size())
            Dotrel->LPrint(0, quint8(i), uAnsiCodePage::UnicodeToAnsi(lines.at(i)));
    }
}

void TForm1::btnClearClick()
{
    ui->Dotrel->ClearScreen();
}

void TForm1::cbPanelTypeChange()
{
    ui->Dotrel->SetLCDColor(TLCDColor(ui->cbPanelType->currentIndex()));
}

void TForm1::cbCursorTypeChange()
{
    ui->Dotrel->SetCursorType(TLCDCursorType(ui->cbCursorType->currentIndex()));
}

void TForm1::cbLCDFontChange()
{
    const QList<uCharacterSets::TCharacterSetPreset> &presets = uCharacterSets::Presets();
    const int index = ui->cbLCDFont->currentIndex();
    const QList<TGlyphEntry> &set = presets.at(index >= 0 && index < presets.size() ? index : 0).glyphs();
    // The whole character generator at once: the model renders and repaints it in one go.
    DotMatrixModel *model = ui->Dotrel->Model();
    std::array<TTallGlyphImage, 256> images;
    for (int code = 0; code < 256; ++code)
        images[code] = model->glyphImage(code);
    for (const TGlyphEntry &entry : set)
        images[entry.code] = TallGlyphImage(GlyphImageFromHex(entry.hex));
    model->setGlyphImages(0, images.data(), int(images.size()));
}

void TForm1::N1Click()
{
    // A display too large for one picture gives a null one; that leaves the clipboard alone.
    const QImage &picture = ui->Dotrel->Bitmap();
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
}
