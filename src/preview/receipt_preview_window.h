#pragma once

#include <QImage>
#include <QRasterWindow>

#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// A window that shows one drawn receipt on a grey desk, scrolled by the wheel or the keys (arrows,
// Page Up/Down, Home, End). It deletes itself when closed.
class ReceiptPreviewWindow : public QRasterWindow {
public:
    explicit ReceiptPreviewWindow(QImage receipt);

    int scrollPosition() const { return _scroll; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollTo(int position);

    QImage _receipt;
    int _scroll = 0;
};

// Draws `bytes` on the paper of `profile` and shows them in a new ReceiptPreviewWindow, kept above
// `over` when given. What the reader could not read is logged with qWarning, one line a problem.
ReceiptPreviewWindow* showReceiptPreview(const ReceiptBytes& bytes, QWindow* over = nullptr,
                                         const PrinterProfile& profile =
                                             PrinterProfile::loadDefault());

}  // namespace printchannel
