/*
 * Shows a drawn receipt in a window that scrolls. The window holds the image and a scroll offset.
 * paintEvent draws the image shifted up by that offset. Every change of scroll goes through
 * scrollTo, which clamps it, and a resize clamps it again. showReceiptPreview reads the bytes,
 * draws them, and either hands the image to the open window or creates a new one. The shared
 * QPointer turns null once a closed window has deleted itself, so the next preview creates a new
 * window.
 */
#include "preview/receipt_preview_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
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
constexpr int closeButtonPixels = 44;  // big enough for a finger
constexpr int closeButtonMargin = 8;

// The one preview window while it is open.
QPointer<ReceiptPreviewWindow> shownPreview;

}  // namespace

ReceiptPreviewWindow::ReceiptPreviewWindow(QImage receipt) : _receipt(std::move(receipt)) {
    setTitle(QStringLiteral("Receipt preview"));
    // The size is fitted before the window is first shown.
    fitToScreen();
}

void ReceiptPreviewWindow::showReceipt(QImage receipt) {
    _receipt = std::move(receipt);
    // The offset is reset before sizing, because the new image may be shorter than the old offset.
    _scroll = 0;
    fitToScreen();
    update();
}

// As wide as the paper and as tall as the receipt, within the screen (a 600-pixel screen
// included) and on it.
void ReceiptPreviewWindow::fitToScreen() {
    // A desk margin is added on every side. For example, a 640-pixel-wide picture asks for a
    // window 672 pixels wide.
    const QSize wanted(_receipt.width() + 2 * deskPixels, _receipt.height() + 2 * deskPixels);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen there is no space to fit into, so the window takes its full wanted size.
    if (!screen) {
        resize(wanted);
        return;
    }
    const QRect room = screen->availableGeometry();
    // The height stops at nine tenths of the available space. On a 600-pixel-high screen the
    // window is at most 540 high, and a taller receipt scrolls.
    const QSize size(std::min(wanted.width(), room.width()),
                     std::min(wanted.height(), room.height() * 9 / 10));
    resize(size);
    // The window is moved, and centred, only when its current place would put part of it off the
    // available space.
    if (!room.contains(QRect(position(), size)))
        setPosition(room.x() + (room.width() - size.width()) / 2,
                    room.y() + (room.height() - size.height()) / 2);
}

QRect ReceiptPreviewWindow::closeButton() const {
    // The button sits in the top right corner, 8 pixels from both edges. It is computed from the
    // current width, so it follows a resize.
    return {width() - closeButtonPixels - closeButtonMargin, closeButtonMargin, closeButtonPixels,
            closeButtonPixels};
}

bool ReceiptPreviewWindow::event(QEvent* event) {
    // deleteLater keeps the object alive until the event loop comes back to it, and then the
    // shared QPointer clears. The event still goes to the base class, so the window actually
    // closes.
    if (event->type() == QEvent::Close)
        deleteLater();
    return QRasterWindow::event(event);
}

void ReceiptPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), deskColor);
    // The paper is drawn at y = 16 minus the scroll, so scrolling by s moves the paper up by s
    // pixels.
    painter.drawImage(QPoint(deskPixels, deskPixels - _scroll), _receipt);
    // The close button: a dark disc with a white cross, over the paper's corner.
    const QRect button = closeButton();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x42, 0x42, 0x42, 0xe0));
    painter.drawEllipse(button);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Each side is inset 14 pixels from the 44-pixel button, which leaves a 16-pixel cross.
    const QRect cross = button.adjusted(14, 14, -14, -14);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void ReceiptPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    // The window closes only on a left-button release inside the button. Any other release goes to
    // the base class.
    if (event->button() == Qt::LeftButton && closeButton().contains(event->position().toPoint())) {
        close();
        return;
    }
    QRasterWindow::mouseReleaseEvent(event);
}

void ReceiptPreviewWindow::wheelEvent(QWheelEvent* event) {
    // One wheel notch is an angle delta of 120, and it scrolls 3 lines. The division is done
    // first, so a delta under 120 scrolls nothing. A positive delta scrolls up.
    scrollTo(_scroll - event->angleDelta().y() / 120 * 3 * linePixels);
    event->accept();
}

void ReceiptPreviewWindow::keyPressEvent(QKeyEvent* event) {
    // A page is the window's height less two lines, so two lines of the last page still show after
    // paging.
    const int page = height() - 2 * linePixels;
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close) ||
        (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier)) {
        close();
        return;
    }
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
            // The image height is always past the end, so scrollTo clamps it to the last position.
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
    // This is how far the paper, with both desk margins, reaches past the window, or 0 when it
    // fits. For example, a 1000-pixel image in a 540-pixel window gives 1000 + 32 − 540 = 492.
    const int last = std::max(0, _receipt.height() + 2 * deskPixels - height());
    const int scroll = std::clamp(position, 0, last);
    // A clamped request that does not change the offset causes no repaint.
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
    // When the picture is refused, drawReceipt returns a null image and the window sizes itself to
    // the bare desk margins.
    if (const auto problem = pictureProblem(receipt))
        qWarning("receipt preview: %s", problem->c_str());
    if (shownPreview) {
        shownPreview->showReceipt(drawReceipt(receipt));
    } else {
        shownPreview = new ReceiptPreviewWindow(drawReceipt(receipt));
        // The transient parent is set only when the window is created. A reused window keeps the
        // first `over` it was given.
        shownPreview->setTransientParent(over);
    }
    // A reused window may be hidden or behind other windows, so it is shown, raised and activated
    // on every call.
    shownPreview->show();
    shownPreview->raise();
    shownPreview->requestActivate();
    return shownPreview;
}

}  // namespace printchannel
