// SPDX-License-Identifier: MIT
#ifndef UNIT1_H
#define UNIT1_H

#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QShowEvent;
QT_END_NAMESPACE

namespace Ui {
class TForm1;
}

/*! The demo's main window: the display Dotrel in the scroll box ScrollBox1
    and the control panel that drives it. The form itself comes from Unit1.ui; every control keeps
    its name there as objectName. */
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    /*! Builds the form from its form description, binds the handlers, sets the window up. */
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    /*! The memo's lines as the edit control counts them: a last empty line does not count. */
    QStringList MemoLines() const;
    /*! The memo's whole text, its lines separated by carriage return and line feed. */
    QString MemoText() const;

public Q_SLOTS:
    /*! OnShow: copies the display's state into the panel; runs at the first showing only. */
    void FormShow();
    /*! "APrint": clears the display and prints the memo's whole text from cell 0. */
    void btnAPrintClick();
    /*! "LPrint": clears the display and prints memo line i on row i. */
    void btnLPrintClick();
    /*! "Clear": clears the display. */
    void btnClearClick();
    /*! "LCD Color" list: applies the chosen colour scheme. */
    void cbPanelTypeChange();
    /*! "Cursor Type" list: applies the chosen cursor shape. */
    void cbCursorTypeChange();
    /*! "LCD Font" list: loads the chosen character set into the display. */
    void cbLCDFontChange();
    /*! "Save to &Clipboard": puts the display's picture on the clipboard. */
    void N1Click();

protected:
    /*! Idle-time update: copies the panel's values into the display. Runs every time the event
        queue has run empty while the window is visible and enabled. */
    virtual void UpdateActions();

    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void ApplicationIdle();

private:
    void CenterOnScreen();

    void (TForm1::*FOnShow)() = &TForm1::FormShow;
    bool FPlaced = false;
    std::unique_ptr<Ui::TForm1> ui;
};

/*! The form font: "Tahoma" at 11 pixels, loaded from Debian's fonts-wine when it is not installed
    as a system font, else the default sans-serif family at 11 pixels. */
QFont DemoFont();

#endif // UNIT1_H
