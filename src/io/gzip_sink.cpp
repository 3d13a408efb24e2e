/*
 * Compresses into another sink through a deflater, and records any throw from it so that close()
 * then skips ending the member; also checks whether an output name asks for compression.
 */
#include "io/gzip_sink.h"

namespace xyzlabel {

bool names_compressed_output(std::string_view name)
{
    constexpr std::string_view suffix = ".gz";
    if (name.size() < suffix.size())
        return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    // Each letter is compared in both cases, so ".gz", ".GZ" and ".Gz" all match.
    return end[0] == '.' && (end[1] == 'g' || end[1] == 'G') && (end[2] == 'z' || end[2] == 'Z');
}

gzip_sink::gzip_sink(byte_sink& file) : file_(file), deflater_(file) {}

void gzip_sink::write_all(const char* data, std::size_t size)
{
    try {
        deflater_.write(data, size);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void gzip_sink::close()
{
    if (!failed_) {
        try {
            deflater_.finish();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }
    file_.close();
}

}  // namespace xyzlabel
