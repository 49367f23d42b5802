// project_open: the extension table, the two encryption signatures and the
// hand-over of the package bytes to the workbook reader.
#include "projectdef/open.h"

#include "platform/core/ascii.h"
#include "platform/core/file_bytes.h"
#include "projectdef/csv.h"
#include "platform/ole2/cfb.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/encrypt/ooxml.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/save.h"

namespace projectdef {
namespace {

enum class Encryption { None, Container, ProtectedWorkbook };

Encryption encryption_of(const std::optional<std::string>& extension, std::string_view bytes) {
    if (!extension) return Encryption::None;
    // Another program's "REPORT.XLSX" is a workbook as its lower-case name
    // is: the extension counts in any ASCII case.
    const std::string ext = platform::ascii_lowercase(*extension);
    // A compound file with a workbook extension is protected when it holds
    // an "EncryptedPackage" stream; a legacy workbook goes to the reader.
    if ((ext == "xlsx" || ext == "xls" || ext == "xlsb" || ext == "ods") && platform::ole2::has_cfb_signature(bytes)) {
        auto cfb = platform::ole2::CfbReader::open(bytes);
        if (cfb && cfb->has_stream("EncryptedPackage")) return Encryption::ProtectedWorkbook;
    }
    // Save As keeps a chosen "report.VANTOR" and seals it as the native
    // file it is: the container is ours under the name in any ASCII case.
    if (ext == "vantor" && is_encrypted_container(bytes)) return Encryption::Container;
    return Encryption::None;
}

}  // namespace

std::optional<std::string> project_file_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

platform::Result<Project> project_from_bytes(std::string_view package, std::string_view opened_path,
                                             xlsx::ReadLimits limits) {
    return xlsx_read(package, opened_path, std::move(limits));
}

platform::Result<Project> project_open(std::string_view path, const std::optional<std::string>& password,
                                       xlsx::ReadLimits limits) {
    const std::optional<std::string> extension = project_file_extension(path);
    if (extension == "csv" || extension == "tsv") return csv_project_read(path);
    if (extension == "parquet") return platform::Err(std::string(kParquetRefusal));
    if (extension == "qpz") return platform::Err(std::string(kQpzRefusal));

    auto bytes = platform::read_file_bytes(std::string(path));
    if (!bytes.ok()) return platform::Err(bytes.error().message);
    // What a killed save of this file left beside it goes now.
    remove_stale_save_files(std::filesystem::path(std::string(path)));

    const Encryption encryption = encryption_of(extension, *bytes);
    if (encryption == Encryption::None) return project_from_bytes(*bytes, path, std::move(limits));
    if (!password) return platform::Err(std::string(kNoPassword));
    if (encryption == Encryption::ProtectedWorkbook) {
        auto plain = ooxml_decrypt(*bytes, *password);
        if (!plain.ok()) return plain.error();
        return project_from_bytes(*plain, path, std::move(limits));
    }
    auto plain = encrypted_container_read(*bytes, *password);
    if (!plain.ok()) return plain.error();
    return project_from_bytes(*plain, path, std::move(limits));
}

}  // namespace projectdef
