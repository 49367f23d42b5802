// The clipboard through QClipboard and QMimeData.
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/window.h"

namespace ui {

void write_to_clipboard(const ClipboardItem& item) {
    ensure_platform();
    auto* data = new QMimeData();
    data->setText(QString::fromStdString(item.text));
    if (item.html) data->setHtml(QString::fromStdString(*item.html));
    if (item.image && !item.image->empty()) data->setImageData(item.image->data()->image);
    // The clipboard owns the data from here on.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<ClipboardItem> read_from_clipboard() {
    ensure_platform();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return std::nullopt;
    ClipboardItem out;
    if (data->hasText()) out.text = data->text().toStdString();
    if (data->hasHtml()) out.html = data->html().toStdString();
    if (data->hasImage()) {
        QImage img = qvariant_cast<QImage>(data->imageData());
        if (!img.isNull()) out.image = detail::ImageAccess::from(std::move(img));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void clear_clipboard() {
    ensure_platform();
    QGuiApplication::clipboard()->clear();
}

}  // namespace ui
