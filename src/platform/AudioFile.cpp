/*
 * Opens a sound either as WAV, kept whole in memory and copied out by byte range, or as MP3,
 * decoded on demand through libmpg123 into 16-bit signed PCM with one frame per packet.
 * AudioFile::open and openBytes look at the leading bytes to choose a kind, then hand off to
 * openWav or openMp3, which log any failure with the file's name. Each subclass fills the shared
 * m_format, m_dataBytes and m_packets fields and implements readRange. readBytes and readPackets
 * in the base class both go through readRange, and readPackets turns packet counts into byte
 * ranges.
 */
#include "platform/AudioFile.h"

#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"
#include "platform/WavFile.h"

namespace platform {

namespace {

// Holds the whole file in memory; offsets given to readRange are relative to the data chunk, which
// starts at the parsed data offset.
class WavAudioFile : public AudioFile {
  public:
    WavAudioFile(std::vector<std::uint8_t> bytes, const WavInfo& info)
        : m_bytes(std::move(bytes)), m_offset(info.dataOffset) {
        m_format = info.format;
        m_dataBytes = info.dataSize;
        // A zero bytesPerPacket leaves the packet count at 0 rather than dividing by zero, and
        // readPackets then refuses to read.
        m_packets = info.format.bytesPerPacket ? info.dataSize / info.format.bytesPerPacket : 0;
    }

  protected:
    // Clamps the request to the bytes left in the data chunk. For example, with 1000 data bytes,
    // offset 900 and ioBytes 256, ioBytes becomes 100. An offset at or past the end yields 0 bytes
    // and still returns kAudioOK.
    int readRange(std::uint64_t offset, std::uint32_t& ioBytes, void* out) override {
        if (offset >= m_dataBytes) {
            ioBytes = 0;
            return kAudioOK;
        }
        ioBytes =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(ioBytes, m_dataBytes - offset));
        std::memcpy(out, m_bytes.data() + m_offset + offset, ioBytes);
        return kAudioOK;
    }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_offset;
};

// Where mpg123 reads from: a file or bytes in memory.
struct Mp3Source {
    // Owned by this object and closed by the destructor, so the source must outlive the mpg123
    // handle that reads through it.
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::uint64_t limit = 0;  // the most that is read of `file`

    ~Mp3Source() {
        if (file) {
            std::fclose(file);
        }
    }

    // mpg123 calls this for every read; it returns the byte count, 0 at the end, or -1 on error.
    // For memory it copies from position, and the inner min keeps the slice inside the vector even
    // if position lies past its end.
    static mpg123_ssize_t read(void* handle, void* buffer, size_t count) {
        auto* s = static_cast<Mp3Source*>(handle);
        if (s->file) {
            // Never past the bound the file was opened with (a file that grows while played).
            const long at = std::ftell(s->file);
            if (at < 0) {
                return -1;
            }
            const std::uint64_t done = static_cast<std::uint64_t>(at);
            // The position comes from ftell, so the limit holds wherever mpg123 has seeked to. For
            // example, at 900 with a limit of 1000 and count 4096, count becomes 100; at or past
            // the limit it becomes 0, which reads as the end.
            count = static_cast<size_t>(
                std::min<std::uint64_t>(count, done < s->limit ? s->limit - done : 0));
            const std::size_t got = count > 0 ? std::fread(buffer, 1, count, s->file) : 0;
            return std::ferror(s->file) ? -1 : static_cast<mpg123_ssize_t>(got);
        }
        const std::size_t n =
            std::min(count, s->bytes.size() - std::min(s->position, s->bytes.size()));
        if (n > 0) {
            std::memcpy(buffer, s->bytes.data() + s->position, n);
            s->position += n;
        }
        return static_cast<mpg123_ssize_t>(n);
    }

    // This is the seek callback. For a file it is fseek followed by ftell, and the limit is
    // applied only in read. In memory, whence picks the base (start, current position or end), and
    // a target before the start or past the end fails with -1 and leaves position unchanged; for
    // example, SEEK_END with -10 on 100 bytes lands at 90.
    static off_t seek(void* handle, off_t offset, int whence) {
        auto* s = static_cast<Mp3Source*>(handle);
        if (s->file) {
            if (std::fseek(s->file, offset, whence) != 0) {
                return -1;
            }
            return static_cast<off_t>(std::ftell(s->file));
        }
        long long base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<long long>(s->position)
                                              : static_cast<long long>(s->bytes.size());
        const long long target = base + offset;
        if (target < 0 || target > static_cast<long long>(s->bytes.size())) {
            return -1;
        }
        s->position = static_cast<std::size_t>(target);
        return static_cast<off_t>(target);
    }
};

// Offsets given to readRange are offsets in the decoded 16-bit PCM stream, not in the MP3 bytes.
// m_nextByte tracks where the decoder stands, so back-to-back reads need no seek.
class Mp3AudioFile : public AudioFile {
  public:
    // The handle is closed here, before the members are destroyed, so m_source is still alive for
    // any last reader callback.
    ~Mp3AudioFile() override {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    // kAudioOK, or kAudioFileInvalid with `error` set.
    int open(std::unique_ptr<Mp3Source> source, std::string& error) {
        // mpg123_init must run before any handle is made; call_once makes it run exactly once even
        // when several threads open files at the same time.
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        // The source is stored before anything can fail, so it is freed with this object on every
        // failure return.
        m_source = std::move(source);
        int status = MPG123_OK;
        m_handle = mpg123_new(nullptr, &status);
        if (!m_handle) {
            error = mpg123_plain_strerror(status);
            return kAudioFileInvalid;
        }
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears every accepted output format, then allows each rate the library supports in mono
        // or stereo, but only as signed 16-bit. This way the decoder only yields the sample type
        // that m_format describes.
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        // All input goes through Mp3Source::read and seek with m_source as the handle. No cleanup
        // callback is given because this object owns the source.
        if (mpg123_replace_reader_handle(m_handle, &Mp3Source::read, &Mp3Source::seek, nullptr) !=
                MPG123_OK ||
            mpg123_open_handle(m_handle, m_source.get()) != MPG123_OK) {
            error = mpg123_strerror(m_handle);
            return kAudioFileInvalid;
        }
        int encoding = 0;
        // Only mono or stereo at a positive rate is taken, matching the formats enabled above.
        if (mpg123_getformat(m_handle, &m_rate, &m_channels, &encoding) != MPG123_OK ||
            m_rate <= 0 || m_channels < 1 || m_channels > 2) {
            error = "no MPEG audio frame found";
            return kAudioFileInvalid;
        }
        // The full scan gives mpg123_length an accurate frame count instead of an estimate. It
        // reads through the stream, which is why a seek back to the start follows.
        if (mpg123_scan(m_handle) != MPG123_OK) {
            error = mpg123_strerror(m_handle);
            return kAudioFileInvalid;
        }
        const off_t frames = mpg123_length(m_handle);
        if (frames <= 0) {
            error = "no audio in the file";
            return kAudioFileInvalid;
        }
        // Two bytes per sample times the channel count; for example, stereo gives 4-byte frames,
        // so 1000 frames make 4000 data bytes.
        const auto frameBytes = static_cast<std::uint32_t>(2 * m_channels);
        m_format.sampleRate = static_cast<double>(m_rate);
        m_format.formatID = kAudioFormatLinearPCM;
        m_format.formatFlags = kLinearPCMFlagIsSignedInteger | kLinearPCMFlagIsPacked;
        m_format.bytesPerPacket = frameBytes;
        m_format.framesPerPacket = 1;
        m_format.bytesPerFrame = frameBytes;
        m_format.channelsPerFrame = static_cast<std::uint32_t>(m_channels);
        m_format.bitsPerChannel = 16;
        m_packets = static_cast<std::uint64_t>(frames);
        m_dataBytes = m_packets * frameBytes;
        if (mpg123_seek(m_handle, 0, SEEK_SET) < 0) {
            error = mpg123_strerror(m_handle);
            return kAudioFileInvalid;
        }
        // Matches the seek just done, so a first read from offset 0 needs no further seek.
        m_nextByte = 0;
        return kAudioOK;
    }

  protected:
    // Rounds the length and the offset down to whole frames, seeks only when the offset differs
    // from where the last read stopped, then decodes until the request is filled or the stream
    // ends. For example, with 4-byte frames, offset 10 and 9 bytes asked become offset 8 and 8
    // bytes. A request smaller than one frame reads nothing and returns kAudioOK.
    int readRange(std::uint64_t offset, std::uint32_t& ioBytes, void* out) override {
        const std::uint32_t frameBytes = m_format.bytesPerFrame;
        if (offset >= m_dataBytes) {
            ioBytes = 0;
            return kAudioOK;
        }
        std::uint64_t want = std::min<std::uint64_t>(ioBytes, m_dataBytes - offset);
        want -= want % frameBytes;
        offset -= offset % frameBytes;
        if (offset != m_nextByte) {
            // mpg123 seeks in sample frames, so the byte offset is divided by the frame size.
            if (mpg123_seek(m_handle, static_cast<off_t>(offset / frameBytes), SEEK_SET) < 0) {
                logf("Error seeking in MP3 data: %s", mpg123_strerror(m_handle));
                return kAudioFileReadFailed;
            }
            m_nextByte = offset;
        }
        auto* target = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        // mpg123_read may return less than asked, so it is called again until the request is
        // filled.
        while (done < want) {
            size_t got = 0;
            const int status = mpg123_read(m_handle, target + done, want - done, &got);
            done += got;
            if (status == MPG123_DONE) {
                break;
            }
            // A format notice with the same rate and channels changes nothing, and decoding goes
            // on; got has already been counted.
            if (status == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_handle, &rate, &channels, &encoding);
                if (rate != m_rate || channels != m_channels) {
                    logf("MP3 data changes its format in the middle (%ld Hz, %d channels)", rate,
                         channels);
                    // An impossible position forces the next read to seek, since the decoder's
                    // place is no longer known.
                    m_nextByte = ~std::uint64_t{0};
                    return kAudioFileReadFailed;
                }
                continue;
            }
            if (status != MPG123_OK) {
                logf("Error decoding MP3 data: %s", mpg123_strerror(m_handle));
                m_nextByte = ~std::uint64_t{0};
                return kAudioFileReadFailed;
            }
            // OK with nothing decoded would otherwise loop forever, so it is taken as the end.
            if (got == 0) {
                break;
            }
        }
        // A stream shorter than its scan said ends here; keep whole frames only.
        done -= done % frameBytes;
        ioBytes = static_cast<std::uint32_t>(done);
        m_nextByte = offset + done;
        return kAudioOK;
    }

  private:
    std::unique_ptr<Mp3Source> m_source;
    mpg123_handle* m_handle = nullptr;
    long m_rate = 0;
    int m_channels = 0;
    std::uint64_t m_nextByte = 0;
};

// Lower-cases only the characters of s, so suffix must be given in lower case; for example,
// "SONG.MP3" matches ".mp3".
bool hasSuffix(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

// True for a leading ID3 tag, or for a first byte of all ones followed by a byte with its top
// three bits set.
bool looksLikeMp3(const std::uint8_t* b, std::size_t n) {
    if (n >= 3 && std::memcmp(b, "ID3", 3) == 0) {
        return true;
    }
    return n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

// The WavAudioFile keeps the whole byte vector. A parse error is logged with the name, and the
// parser's status is returned.
int openWav(std::vector<std::uint8_t> bytes, std::unique_ptr<AudioFile>& out,
            const std::string& name) {
    WavInfo info;
    std::string error;
    const int status = parseWav(bytes.data(), bytes.size(), info, &error);
    if (status != kAudioOK) {
        logf("audio file %s: %s", name.c_str(), error.c_str());
        return status;
    }
    out = std::make_unique<WavAudioFile>(std::move(bytes), info);
    return kAudioOK;
}

// out is only set once open succeeds; on failure the half-opened decoder and its source are
// destroyed when file goes out of scope.
int openMp3(std::unique_ptr<Mp3Source> source, std::unique_ptr<AudioFile>& out,
            const std::string& name) {
    auto file = std::make_unique<Mp3AudioFile>();
    std::string error;
    const int status = file->open(std::move(source), error);
    if (status != kAudioOK) {
        logf("audio file %s: %s", name.c_str(), error.c_str());
        return status;
    }
    out = std::move(file);
    return kAudioOK;
}

}  // namespace

// Packets times frames per packet, divided by the rate, with a framesPerPacket of 0 counted as 1.
// For example, 88200 packets at 44100 Hz give 2.0 seconds. Without a rate or a fixed packet size
// it reports 0.
double AudioFile::estimatedDuration() const {
    if (m_format.sampleRate <= 0.0 || m_format.bytesPerPacket == 0) {
        return 0.0;
    }
    return static_cast<double>(m_packets) * std::max<std::uint32_t>(m_format.framesPerPacket, 1) /
           m_format.sampleRate;
}

int AudioFile::readBytes(std::uint64_t offset, std::uint32_t& ioBytes, void* out) {
    return readRange(offset, ioBytes, out);
}

// Converts packets to a byte range, reads it and reports only whole packets. The byte count is
// capped at UINT32_MAX so a large ioPackets cannot wrap. For example, 10 packets of 4 bytes ask
// for 40 bytes, and if 38 come back, ioPackets becomes 9 and outBytes 36.
int AudioFile::readPackets(std::int64_t startPacket, std::uint32_t& ioPackets,
                           std::uint32_t& outBytes, void* out, AudioPacketDescription*) {
    const std::uint32_t packetBytes = m_format.bytesPerPacket;
    outBytes = 0;
    // A variable packet size cannot be mapped to bytes, and a negative start has no position.
    if (packetBytes == 0 || startPacket < 0) {
        ioPackets = 0;
        return kAudioFileReadFailed;
    }
    std::uint64_t bytes = std::uint64_t{ioPackets} * packetBytes;
    std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
    const int status = readRange(static_cast<std::uint64_t>(startPacket) * packetBytes, count, out);
    if (status != kAudioOK) {
        ioPackets = 0;
        return status;
    }
    ioPackets = count / packetBytes;
    outBytes = ioPackets * packetBytes;
    return kAudioOK;
}

// Opens the file once to sniff its first 12 bytes. RIFF or RIFX data is read again in full through
// readFile and parsed as WAV. Anything else is decoded as MP3 from the still-open stream, but only
// if the name ends in .mp3 or the bytes look like MPEG audio.
int AudioFile::open(const std::string& path, std::unique_ptr<AudioFile>& out) {
    out.reset();
    ReadFailure failure;
    const int fd = openFileForReading(path, bounds::kSound, &failure);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        // fdopen failed, so the descriptor is still ours to close and errno gives the reason; when
        // the open itself failed, failure is logged as openFileForReading left it.
        if (fd >= 0) {
            failure.reason = std::strerror(errno);
            ::close(fd);
        }
        logf("audio file %s: cannot open (%s)", path.c_str(), failure.reason.c_str());
        return kAudioFileOpenFailed;
    }
    std::uint8_t head[12] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    const bool riff =
        got == 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0);
    if (riff) {
        // The probe stream is closed before the second, full read, which uses the same size bound.
        std::fclose(f);
        auto bytes = readFile(path, bounds::kSound, &failure);
        if (!bytes) {
            logf("audio file %s: cannot read (%s)", path.c_str(), failure.reason.c_str());
            return kAudioFileOpenFailed;
        }
        return openWav(std::move(*bytes), out, path);
    }
    if (!hasSuffix(path, ".mp3") && !looksLikeMp3(head, got)) {
        std::fclose(f);
        logf("audio file %s: neither WAV nor MP3", path.c_str());
        return kAudioFileUnsupported;
    }
    // The probe consumed up to 12 bytes, and the decoder must start from the beginning.
    std::rewind(f);
    auto source = std::make_unique<Mp3Source>();
    source->file = f;
    source->limit = bounds::kSound.maxBytes;
    return openMp3(std::move(source), out, path);
}

// Makes the same choice as open, but without a name suffix to go by. Anything not starting with
// RIFF or RIFX goes to the decoder, which rejects data in which it finds no audio frame.
int AudioFile::openBytes(std::vector<std::uint8_t> bytes, std::unique_ptr<AudioFile>& out,
                         const std::string& name) {
    out.reset();
    if (bytes.size() >= 4 &&
        (std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RIFX", 4) == 0)) {
        return openWav(std::move(bytes), out, name);
    }
    auto source = std::make_unique<Mp3Source>();
    source->bytes = std::move(bytes);
    return openMp3(std::move(source), out, name);
}

}  // namespace platform
