// Any bytes given to the reader are a record or an error naming what is wrong; a record read
// is written again and reads back to the same samples.
#include <record/record.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Line breaks in texts are written as spaces, so that every sample stays on its line.
record::Sample asWritten(record::Sample sample)
{
    for (std::string* text : {&sample.link, &sample.point, &sample.unit})
        std::ranges::replace_if(*text, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (sample.gap)
        std::ranges::replace_if(*sample.gap, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return sample;
}

std::string writtenAgain(const record::RecordFile& file)
{
    const int memory = memfd_create("record", 0);
    {
        record::Writer writer = record::Writer::toDescriptor(memory, file.format);
        for (const record::Sample& sample : file.samples)
            if (writer.write(sample))
                std::abort();
    }
    std::string text(static_cast<size_t>(lseek(memory, 0, SEEK_END)), '\0');
    if (pread(memory, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        std::abort();
    close(memory);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto read = record::readText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* error = std::get_if<record::Error>(&read)) {
        if (error->message.empty())
            std::abort();
        return 0;
    }
    const auto& file = std::get<record::RecordFile>(read);
    if (file.samples.empty())
        return 0;
    auto again = record::readText(writtenAgain(file));
    const auto* reread = std::get_if<record::RecordFile>(&again);
    if (reread == nullptr || reread->samples.size() != file.samples.size())
        std::abort();
    for (size_t i = 0; i < file.samples.size(); ++i)
        if (reread->samples[i] != asWritten(file.samples[i]))
            std::abort();
    return 0;
}
