// The clipboard through QClipboard and QMimeData.
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/window.h"

namespace ui {

bool write_to_clipboard(const ClipboardItem& item) {
    ensure_platform();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData();
    data->setText(QString::fromStdString(item.text));
    if (item.html) data->setHtml(QString::fromStdString(*item.html));
    if (item.image && !item.image->empty()) data->setImageData(item.image->data()->image);
    // The clipboard owns the data from here on.
    clipboard->setMimeData(data);
    // A platform that could not own the selection answers with another
    // client's data (or none) instead of ours.
    const QMimeData* now = clipboard->mimeData();
    return now == data || (now && now->text() == QString::fromStdString(item.text) && now->hasHtml() == item.html.has_value());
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
