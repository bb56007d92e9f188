#include "preview/receipt_preview_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

#include "preview/esc_pos_reader.h"
#include "preview/star_reader.h"
#include "preview/receipt_image.h"

namespace printchannel {

namespace {

constexpr int deskPixels = 16;  // grey around the paper
const QColor deskColor(0x9e, 0x9e, 0x9e);

}  // namespace

ReceiptPreviewWindow::ReceiptPreviewWindow(QImage receipt) : _receipt(std::move(receipt)) {
    setTitle(QStringLiteral("Receipt preview"));
    const int wanted = _receipt.height() + 2 * deskPixels;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() * 9 / 10 : wanted;
    resize(_receipt.width() + 2 * deskPixels, std::min(wanted, room));
}

bool ReceiptPreviewWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close)
        deleteLater();
    return QRasterWindow::event(event);
}

void ReceiptPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), deskColor);
    painter.drawImage(QPoint(deskPixels, deskPixels - _scroll), _receipt);
}

void ReceiptPreviewWindow::wheelEvent(QWheelEvent* event) {
    scrollTo(_scroll - event->angleDelta().y() / 120 * 3 * linePixels);
    event->accept();
}

void ReceiptPreviewWindow::keyPressEvent(QKeyEvent* event) {
    const int page = height() - 2 * linePixels;
    switch (event->key()) {
        case Qt::Key_Down:
            scrollTo(_scroll + linePixels);
            break;
        case Qt::Key_Up:
            scrollTo(_scroll - linePixels);
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            scrollTo(_scroll + page);
            break;
        case Qt::Key_PageUp:
            scrollTo(_scroll - page);
            break;
        case Qt::Key_Home:
            scrollTo(0);
            break;
        case Qt::Key_End:
            scrollTo(_receipt.height());
            break;
        default:
            QRasterWindow::keyPressEvent(event);
    }
}

void ReceiptPreviewWindow::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    scrollTo(_scroll);  // a taller window may show the end already
}

void ReceiptPreviewWindow::scrollTo(int position) {
    const int last = std::max(0, _receipt.height() + 2 * deskPixels - height());
    const int scroll = std::clamp(position, 0, last);
    if (scroll != _scroll) {
        _scroll = scroll;
        update();
    }
}

ReceiptPreviewWindow* showReceiptPreview(const ReceiptBytes& bytes, QWindow* over,
                                         const PrinterProfile& profile) {
    // A receipt past 10 m shows its first 10 m; the problem where the reader stopped says so.
    const PrintedReceipt receipt = readReceipt(bytes, profile);
    for (const ReadProblem& problem : receipt.problems)
        qWarning("receipt preview: %s", describe(problem).c_str());
    if (receipt.problemsLeftOut > 0)
        qWarning("receipt preview: %zu more problems", receipt.problemsLeftOut);
    if (const auto problem = pictureProblem(receipt))
        qWarning("receipt preview: %s", problem->c_str());
    auto* window = new ReceiptPreviewWindow(drawReceipt(receipt));
    window->setTransientParent(over);
    window->show();
    return window;
}

}  // namespace printchannel
