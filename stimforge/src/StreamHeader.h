#pragma once
// The control's persisted stream "StimfrgStream": a 12-byte header (reserved, format marker, path length,
// each 32 bits little-endian) followed by the workbook path without a terminator.
#include <cstdint>
#include <string>

namespace stimforge {

struct StreamHeader {
    static constexpr const char* kStreamName = "StimfrgStream";
    static constexpr uint32_t kMarker = 65000;
    static constexpr uint32_t kLowestMarker = 60001;
    static constexpr uint32_t kHighestMarker = 69999;
    static constexpr size_t kSize = 12;
    // No workbook path is this long; a length beyond it is taken for a damaged stream.
    static constexpr uint32_t kLongestPath = 32767;
    // What a stream can hold: the header and the longest path. A reader takes no more of it.
    static constexpr size_t kLargest = kSize + kLongestPath;

    uint32_t reserved = 0;
    uint32_t marker = kMarker;
    uint32_t length = 0;
};

// The stream for a workbook path (empty for an untitled workbook).
std::string encodeStimfrgStream(const std::string& workbookPath);
// The workbook path a stream holds. A stream too short for its header, with a marker outside 60001 to
// 69999, or whose length exceeds the bytes that follow or kLongestPath, holds no path.
std::string decodeStimfrgStream(const std::string& bytes);

} // namespace stimforge
