/*
 * Wraps the SANE C library for one open device at a time. devices() and open() start the library
 * on demand through initialise(), and open() stores the handle that options(), setOption() and
 * scan() work on. scan() goes through start, parameters and reads once per frame, hands the bytes
 * to a FrameAssembler and encodes the finished image as JPEG. The mutex covers changes to handle_
 * and scanning_ as well as the cancel calls, while the long reads run without it, so cancel() can
 * get in from another thread. Failures come back as German text, with nullopt meaning success.
 */
#include "runner/scanner/sane_session.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <pthread.h>

#include <QBuffer>
#include <QImage>

#include <sane/sane.h>

#include "runner/scanner/frame_assembler.h"
#include "runner/scanner/sane_status_text.h"

namespace {

// On Qt's scale from 0 (smallest file) to 100 (least loss).
constexpr int kJpegQuality = 85;
// Bytes asked for per read. scan() also uses it as the distance from the end of a frame at which
// it pauses.
constexpr SANE_Int kReadChunk = 64 * 1024;
// Spent once per frame of known height, so a three-pass page waits about 300 ms in all.
constexpr std::chrono::milliseconds kReaderSettle{100};

// The leading space lets the result be appended straight to a number or used as a spin box suffix:
// 300 becomes "300 dpi". Options without a unit get an empty text.
QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral(" px");
    case SANE_UNIT_BIT:
        return QStringLiteral(" bit");
    case SANE_UNIT_MM:
        return QStringLiteral(" mm");
    case SANE_UNIT_DPI:
        return QStringLiteral(" dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral(" %");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral(" µs");
    default:
        return {};
    }
}

// Types not listed count as group, like real headings, so options() does not try to read a value
// for them.
ScannerOption::Kind kindOf(SANE_Value_Type type)
{
    switch (type) {
    case SANE_TYPE_BOOL:
        return ScannerOption::Kind::boolean;
    case SANE_TYPE_INT:
        return ScannerOption::Kind::integer;
    case SANE_TYPE_FIXED:
        return ScannerOption::Kind::fixed;
    case SANE_TYPE_STRING:
        return ScannerOption::Kind::string;
    case SANE_TYPE_BUTTON:
        return ScannerOption::Kind::button;
    default:
        return ScannerOption::Kind::group;
    }
}

// Fixed-point words carry 16 fraction bits, so 1638400 becomes 1638400 / 65536 = 25.0. Other words
// are taken as plain integers.
double numberOf(SANE_Value_Type type, SANE_Word word)
{
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// Formats other than these five give nullopt, which scan() reports as an unreadable image format.
std::optional<FrameFormat::Kind> frameKind(SANE_Frame frame)
{
    switch (frame) {
    case SANE_FRAME_GRAY:
        return FrameFormat::Kind::gray;
    case SANE_FRAME_RGB:
        return FrameFormat::Kind::rgb;
    case SANE_FRAME_RED:
        return FrameFormat::Kind::red;
    case SANE_FRAME_GREEN:
        return FrameFormat::Kind::green;
    case SANE_FRAME_BLUE:
        return FrameFormat::Kind::blue;
    default:
        return std::nullopt;
    }
}

// Encodes in memory. A null image or a failed encode gives empty bytes, which scan() passes on
// without an error text.
QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", kJpegQuality))
        return {};
    return bytes;
}

} // namespace

// The device has to be closed before sane_exit(), which ends the library, and sane_exit() is due
// only after a successful sane_init().
SaneSession::~SaneSession()
{
    close();
    if (initialised_)
        sane_exit();
}

bool SaneSession::initialise()
{
    if (!initialised_) {
        // Backends hand the image from a reader thread through a pipe; a cancelled or finished scan closes
        // its end, and the default SIGPIPE would then end the whole program. Keep a handler someone set. The
        // library itself resets an ignored SIGPIPE to the default after each scan, so scan() also blocks it.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
        // A failed start leaves the flag false, so the next call tries again.
        initialised_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD;
    }
    return initialised_;
}

// Copies each entry into strings of its own, because the list belongs to the library and is valid
// only until the next sane_get_devices() or sane_exit(). A library failure also gives an empty
// list.
QList<ScannerDeviceInfo> SaneSession::devices(bool fresh)
{
    // sane_exit() closes every open handle, which would leave handle_ dangling, so the restart
    // happens only while no device is open. initialise() below starts the library again.
    if (fresh && initialised_ && !handle_) {
        sane_exit();
        initialised_ = false;
    }
    QList<ScannerDeviceInfo> found;
    const SANE_Device** list = nullptr;
    // SANE_FALSE means not only local devices, so scanners reached over the network are listed
    // too.
    if (!initialise() || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return found;
    // The array ends with a null pointer; there is no separate count.
    for (const SANE_Device** device = list; *device; ++device) {
        found.append({QString::fromUtf8((*device)->name), QString::fromUtf8((*device)->vendor),
                      QString::fromUtf8((*device)->model), QString::fromUtf8((*device)->type)});
    }
    return found;
}

// The old device is closed first, so after a failed open no device is open at all, not the
// previous one.
std::optional<QString> SaneSession::open(const QString& name)
{
    close();
    if (!initialise())
        return QStringLiteral("Die Scanner-Bibliothek konnte nicht gestartet werden.");
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        return QStringLiteral("Der Scanner konnte nicht geöffnet werden: ") + saneStatusText(status);
    // The lock covers only the hand-over. The possibly slow sane_open() works on a local handle,
    // and cancel() sees the handle only once the device is fully open.
    const std::lock_guard lock(mutex_);
    handle_ = handle;
    return std::nullopt;
}

// Takes the handle out under the lock and closes it afterwards. A cancel() already running
// finishes its sane_cancel() first, and a later one finds null, so neither touches a closed
// handle. Calling it without an open device does nothing.
void SaneSession::close()
{
    SANE_Handle handle = nullptr;
    {
        const std::lock_guard lock(mutex_);
        handle = std::exchange(handle_, nullptr);
    }
    if (handle)
        sane_close(handle);
}

QList<ScannerOption> SaneSession::options() const
{
    QList<ScannerOption> options;
    if (!handle_)
        return options;
    SANE_Int count = 0;
    // Option 0 holds the number of options, itself included, so with a count of 5 the real ones
    // are 1 to 4.
    if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return options;
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle_, index);
        if (!descriptor)
            continue;
        ScannerOption option;
        option.name = QString::fromUtf8(descriptor->name ? descriptor->name : "");
        option.title = QString::fromUtf8(descriptor->title ? descriptor->title : "");
        option.description = QString::fromUtf8(descriptor->desc ? descriptor->desc : "");
        option.unit = unitText(descriptor->unit);
        option.kind = kindOf(descriptor->type);
        option.active = SANE_OPTION_IS_ACTIVE(descriptor->cap);
        option.settable = SANE_OPTION_IS_SETTABLE(descriptor->cap);
        const bool numeric = descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED;
        // The descriptor gives its size in bytes. With 4-byte words, a size of 1024 means an array
        // of 256 values and a size of 4 a single one.
        option.valueCount = numeric ? std::max<int>(1, descriptor->size / int(sizeof(SANE_Word))) : 1;
        if (descriptor->constraint_type == SANE_CONSTRAINT_RANGE && descriptor->constraint.range) {
            option.hasRange = true;
            option.minimum = numberOf(descriptor->type, descriptor->constraint.range->min);
            option.maximum = numberOf(descriptor->type, descriptor->constraint.range->max);
            // A quant of 0 means that the scanner names no step.
            option.step = numberOf(descriptor->type, descriptor->constraint.range->quant);
        } else if (descriptor->constraint_type == SANE_CONSTRAINT_WORD_LIST && descriptor->constraint.word_list) {
            const SANE_Word* words = descriptor->constraint.word_list;
            // The first word is the length of the list: {3, 75, 150, 300} gives the numbers 75,
            // 150 and 300.
            for (SANE_Word i = 1; i <= words[0]; ++i)
                option.numbers.append(numberOf(descriptor->type, words[i]));
        } else if (descriptor->constraint_type == SANE_CONSTRAINT_STRING_LIST && descriptor->constraint.string_list) {
            // Unlike the word list, this one has no length and ends with a null pointer.
            for (const SANE_String_Const* text = descriptor->constraint.string_list; *text; ++text)
                option.texts.append(QString::fromUtf8(*text));
        }
        // Inactive options and those without soft detect have no value to ask for. They are still
        // listed below, with an invalid QVariant as value.
        const bool readable = option.active && (descriptor->cap & SANE_CAP_SOFT_DETECT) && descriptor->size > 0
                              && option.kind != ScannerOption::Kind::button && option.kind != ScannerOption::Kind::group;
        if (readable) {
            // The extra zero byte ends a string that fills its whole size.
            std::vector<char> value(std::size_t(descriptor->size) + 1, '\0');
            if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD) {
                SANE_Word word = 0;
                std::memcpy(&word, value.data(), sizeof word);
                // Of an array only the first element becomes the value; valueCount tells callers
                // that there are more.
                switch (descriptor->type) {
                case SANE_TYPE_BOOL:
                    option.value = word == SANE_TRUE;
                    break;
                case SANE_TYPE_INT:
                    option.value = int(word);
                    break;
                case SANE_TYPE_FIXED:
                    option.value = SANE_UNFIX(word);
                    break;
                case SANE_TYPE_STRING:
                    option.value = QString::fromUtf8(value.data());
                    break;
                default:
                    break;
                }
            }
        }
        options.append(option);
    }
    return options;
}

// Looks the option up by name on each call and converts the value to the type its descriptor asks
// for. The first option with that name is used.
std::optional<QString> SaneSession::setOption(const QString& name, const QVariant& value)
{
    if (!handle_)
        return QStringLiteral("Der Scanner ist nicht geöffnet.");
    SANE_Int count = 0;
    if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        count = 0;
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle_, index);
        if (!descriptor || !descriptor->name || name != QString::fromUtf8(descriptor->name))
            continue;
        // At least one word long, because the copy below writes a whole word even for a button
        // whose size is 0. The extra byte keeps a string terminated.
        std::vector<char> buffer(std::size_t(std::max<SANE_Int>(descriptor->size, sizeof(SANE_Word))) + 1, '\0');
        SANE_Word word = 0;
        switch (descriptor->type) {
        case SANE_TYPE_BOOL:
            word = value.toBool() ? SANE_TRUE : SANE_FALSE;
            break;
        case SANE_TYPE_INT:
            // Goes through double because numbers picked from a list in ScanWindow arrive as
            // double; 299.6 would become 300.
            word = SANE_Word(qRound(value.toDouble()));
            break;
        case SANE_TYPE_FIXED:
            // Scales by 65536 and drops the rest: 25.4 becomes 1664614.
            word = SANE_FIX(value.toDouble());
            break;
        case SANE_TYPE_STRING: {
            const QByteArray text = value.toString().toUtf8();
            // Longer text is cut so that the last byte of the buffer stays zero.
            std::memcpy(buffer.data(), text.constData(), std::min<std::size_t>(text.size(), buffer.size() - 1));
            break;
        }
        default:
            break;
        }
        if (descriptor->type != SANE_TYPE_STRING)
            std::memcpy(buffer.data(), &word, sizeof word);
        SANE_Int info = 0;
        // A button carries no value and gets null. The scanner may round a value or change other
        // options in response, so only a new call of options() shows what holds now.
        const SANE_Status status = sane_control_option(
            handle_, index, SANE_ACTION_SET_VALUE, descriptor->type == SANE_TYPE_BUTTON ? nullptr : buffer.data(), &info);
        if (status != SANE_STATUS_GOOD) {
            return QStringLiteral("Die Einstellung „%1“ konnte nicht übernommen werden: %2")
                .arg(QString::fromUtf8(descriptor->title ? descriptor->title : descriptor->name), saneStatusText(status));
        }
        return std::nullopt;
    }
    return QStringLiteral("Der Scanner kennt die Einstellung „%1“ nicht.").arg(name);
}

// Runs one round per frame: a gray or colour page takes one, a three-pass page three. Once
// scanning_ is set, errors only leave the loop and do not return, so each path reaches the closing
// sane_cancel(), which SANE needs to end a scan.
ScanResult SaneSession::scan()
{
    // Reader threads start from this thread and inherit its signal mask. With SIGPIPE blocked a reader that
    // writes into a closed pipe only gets an error, whatever the disposition is at that moment (the library
    // sets it back to the default after every scan).
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // The mask is not restored at the end, so the calling thread keeps SIGPIPE blocked.
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    ScanResult result;
    {
        // Held only for the check and the flag. Keeping it during the reads would make cancel()
        // wait until the page is done. A cancel() that comes before the flag is set has no effect.
        const std::lock_guard lock(mutex_);
        if (!handle_) {
            result.error = QStringLiteral("Der Scanner ist nicht geöffnet.");
            return result;
        }
        scanning_ = true;
    }
    FrameAssembler assembler;
    std::vector<SANE_Byte> chunk(kReadChunk);
    for (bool lastFrame = false; !lastFrame && !result.error;) {
        SANE_Status status = sane_start(handle_);
        if (status != SANE_STATUS_GOOD) {
            result.error = saneStatusText(status);
            break;
        }
        // Asked for after sane_start(), since the values are only estimates before it. Zeroing
        // gives frameKind() a defined input even when the call fails.
        SANE_Parameters parameters{};
        status = sane_get_parameters(handle_, &parameters);
        const std::optional<FrameFormat::Kind> kind = frameKind(parameters.format);
        if (status != SANE_STATUS_GOOD) {
            result.error = saneStatusText(status);
            break;
        }
        if (!kind || parameters.bytes_per_line <= 0) {
            result.error = QStringLiteral("Der Scanner liefert ein Bildformat, das nicht gelesen werden kann.");
            break;
        }
        // In a three-pass scan only the third frame carries this mark, so the loop starts the next
        // frame until then.
        lastFrame = parameters.last_frame == SANE_TRUE;
        QByteArray data;
        if (parameters.lines > 0)
            data.reserve(qsizetype(parameters.bytes_per_line) * parameters.lines);
        // A colour page of 7650 bytes per line and 3300 lines gives 25245000 bytes. Widening
        // before the multiplication avoids an int overflow on large pages. With an unknown height
        // the -1 turns the pause below off.
        const qsizetype expected = parameters.lines > 0 ? qsizetype(parameters.bytes_per_line) * parameters.lines : -1;
        bool readerSettled = false;
        for (;;) {
            // A backend's reader thread ends right after its last write, and the backend cancels it (that is,
            // asynchronously) in the read that sees the page complete. Cancelling a thread while it ends can
            // hang the whole process, so the reader gets a moment to end before that read.
            if (!readerSettled && expected > 0 && expected - data.size() <= kReadChunk) {
                // Makes the pause happen once per frame. A frame of up to 65536 bytes waits before
                // its first read, a larger one near its end.
                readerSettled = true;
                std::this_thread::sleep_for(kReaderSettle);
            }
            SANE_Int length = 0;
            // A read may return fewer bytes than asked for, so only the first `length` bytes of
            // the chunk count.
            status = sane_read(handle_, chunk.data(), kReadChunk, &length);
            // The regular end of a frame, not a failure.
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD) {
                result.error = saneStatusText(status);
                break;
            }
            data.append(reinterpret_cast<const char*>(chunk.data()), length);
        }
        // Added before the error check, so the bytes of a frame that broke off are counted as
        // well.
        result.bytesRead += data.size();
        if (result.error)
            break;
        const FrameFormat format{*kind, parameters.depth, parameters.pixels_per_line, parameters.bytes_per_line,
                                 parameters.lines};
        if (!assembler.addFrame(format, data))
            result.error = QStringLiteral("Der Scanner liefert ein Bildformat, das nicht gelesen werden kann.");
    }
    // Ends the page (and a feeder's batch after its first page).
    {
        const std::lock_guard lock(mutex_);
        // Flag and call share one lock, so a cancel() that comes later finds scanning_ false and
        // leaves the device alone.
        scanning_ = false;
        sane_cancel(handle_);
    }
    // After an error the frames gathered so far are dropped and the JPEG stays empty.
    if (!result.error)
        result.jpeg = jpegOf(assembler.image());
    return result;
}

// Only asks the library to stop; scan() learns of it from the status of its next SANE call and
// cleans up itself. Holding the mutex keeps close() from taking the handle away in the meantime.
void SaneSession::cancel()
{
    const std::lock_guard lock(mutex_);
    if (handle_ && scanning_)
        sane_cancel(handle_);
}
