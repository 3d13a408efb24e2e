#ifndef XYZLABEL_GZIP_SINK_H
#define XYZLABEL_GZIP_SINK_H

#include "io/gzip_codec.h"
#include "io/output_writer.h"

#include <cstddef>
#include <string_view>

namespace xyzlabel {

// True when an output of this name is written compressed: the name ends
// in ".gz", in any letter case.
bool names_compressed_output(std::string_view name);

// Deflates what it is given into another sink, as one gzip member that
// gzip -t accepts. close() ends the member, trailer and all, then closes
// the sink, so that an output closed after a failure elsewhere is a whole
// gzip stream of what was written. Once the sink under it has failed, the
// member is never ended: closing then closes that sink alone, which tells
// its failure only once.
class gzip_sink final : public byte_sink {
public:
    // Throws std::bad_alloc when the library's state cannot be allocated.
    explicit gzip_sink(byte_sink& file);
    void write_all(const char* data, std::size_t size) override;
    void close() override;

private:
    byte_sink& file_;
    deflater deflater_;
    bool failed_ = false;
};

}  // namespace xyzlabel

#endif
