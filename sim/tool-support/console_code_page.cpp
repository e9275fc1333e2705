#include "console_code_page.h"

#include "platform/sim/sim_code_page.h"

#include <iostream>
#include <memory>
#include <streambuf>

namespace sim {
namespace {

// Converts UTF-8 to the code page on its way to the real stream buffer,
// holding back a character whose bytes have not all arrived yet.
class CodePageBuffer : public std::streambuf {
public:
    CodePageBuffer(std::ostream& stream, int codePage)
        : stream_(stream), target_(stream.rdbuf()), codePage_(codePage) {
        stream_.rdbuf(this);
    }
    ~CodePageBuffer() override {
        sync();
        stream_.rdbuf(target_);
    }
    CodePageBuffer(const CodePageBuffer&) = delete;
    CodePageBuffer& operator=(const CodePageBuffer&) = delete;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        const std::size_t complete = completeLength();
        const std::string converted = utf8ToCodePage(pending_.substr(0, complete), codePage_);
        pending_.erase(0, complete);
        target_->sputn(converted.data(), static_cast<std::streamsize>(converted.size()));
        return target_->pubsync();
    }

private:
    // The length of pending_ without a character cut short at its end.
    std::size_t completeLength() const {
        std::size_t start = pending_.size();
        while (start > 0 && pending_.size() - start < 4 &&
               (static_cast<unsigned char>(pending_[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start == 0) {
            return pending_.size();
        }
        const auto lead = static_cast<unsigned char>(pending_[start - 1]);
        const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return pending_.size() - (start - 1) < needed ? start - 1 : pending_.size();
    }

    std::ostream& stream_;
    std::streambuf* target_;
    int codePage_;
    std::string pending_;
};

} // namespace

void writeConsoleInCodePage(int codePage) {
    if (codePage == 65001) {
        return;
    }
    // Static so that they are flushed, and the streams given back their own
    // buffers, when the tool exits.
    static CodePageBuffer output(std::cout, codePage);
    static CodePageBuffer error(std::cerr, codePage);
}

int oemCodePage(const SimRoot& machine) {
    return machine.settings().value("oemCodePage", 850);
}

} // namespace sim
