#pragma once

#include <QImage>
#include <QRasterWindow>

#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// A window that shows one drawn receipt on a grey desk, scrolled by the wheel or the keys (arrows,
// Page Up/Down, Home, End). It closes with its own close button, Esc or Ctrl+W, so that a kiosk
// without a window manager can close it too, and deletes itself when closed.
class ReceiptPreviewWindow : public QRasterWindow {
public:
    explicit ReceiptPreviewWindow(QImage receipt);

    // Shows `receipt` in place of the one shown, from its top.
    void showReceipt(QImage receipt);

    int scrollPosition() const { return _scroll; }
    // Where the close button is, in the window.
    QRect closeButton() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void scrollTo(int position);
    void fitToScreen();

    QImage _receipt;
    int _scroll = 0;
};

// Draws `bytes` on the paper of `profile` and shows them in the ReceiptPreviewWindow, kept above
// `over` when given: one window, reused while it is open, so that previews do not stack up. What
// the reader could not read is logged with qWarning, one line a problem.
ReceiptPreviewWindow* showReceiptPreview(const ReceiptBytes& bytes, QWindow* over = nullptr,
                                         const PrinterProfile& profile =
                                             PrinterProfile::loadDefault());

}  // namespace printchannel
