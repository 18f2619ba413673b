// A reader driven by Debian's libfprint: the first device whose driver can
// capture images. libfprint is not thread-safe and does its work in the
// default GLib context, which the program's main thread runs (Qt's event
// loop, also inside a modal window). So every libfprint call is handed to
// that thread; the calling worker waits for the outcome, a little at a time,
// and gives up at once when cancelled. What the handed-over jobs touch lives
// in a shared state, so a job that runs after the reader is gone harms
// nothing. The sensor has no lamp.
// libfprint (GLib) first: Qt's keyword macros clash with GLib's headers.
#include <fprint.h>

#include "FpReader.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace fpreader {
namespace {

using namespace std::chrono_literals;

struct State {
    std::mutex m;
    std::condition_variable changed;
    FpDevice *device = nullptr;      // referenced while set
    GCancellable *cancel = nullptr;  // of the action under way
    bool opening = false, open = false, closing = false;
    bool capturing = false, captured = false, captureFailed = false;
    QByteArray image;
    std::atomic<bool> cancelled{false};

    // Nothing of this reader's is under way on the sensor. Locks `m`.
    bool idle()
    {
        std::lock_guard lock(m);
        return !opening && !open && !closing && !capturing;
    }

    ~State()
    {
        if (cancel)
            g_object_unref(cancel);
        if (device)
            g_object_unref(device);
    }
};
using StatePtr = std::shared_ptr<State>;

// The reader that used the sensor last: a reader made for the next window
// finds it maybe still closing (its capture cancelled, the close under way).
std::mutex lastMutex;
std::weak_ptr<State> lastState;

// libfprint's one context for the program: enumerating devices twice would
// make two objects for one sensor.
FpContext *fprintContext()
{
    static FpContext *context = fp_context_new();
    return context;
}

bool onGlibThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

struct Job {
    StatePtr state;
    std::function<void(const StatePtr &)> run;
};

// Runs `run` on the thread of the default GLib context: at once when that is
// this thread, else when its event loop comes round.
void onGlib(const StatePtr &state, std::function<void(const StatePtr &)> run)
{
    if (onGlibThread()) {
        run(state);
        return;
    }
    GSource *source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto *job = static_cast<Job *>(data);
            job->run(job->state);
            return G_SOURCE_REMOVE;
        },
        new Job{state, std::move(run)}, [](gpointer data) { delete static_cast<Job *>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

// Waits until `done` holds, the reader is cancelled or the time is up. On the
// GLib thread itself the context is run meanwhile, since nothing else would.
template <typename Pred>
bool waitFor(const StatePtr &state, Pred done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::unique_lock lock(state->m);
            if (done())
                return true;
            if (state->cancelled || std::chrono::steady_clock::now() >= end)
                return false;
            if (!onGlibThread()) {
                state->changed.wait_for(lock, 10ms);
                continue;
            }
        }
        g_main_context_iteration(nullptr, FALSE);
        std::unique_lock lock(state->m);
        if (!done())
            state->changed.wait_for(lock, 2ms);
    }
}

void notify(const StatePtr &state)
{
    state->changed.notify_all();
}

// Holder of the state for a libfprint callback.
StatePtr *hold(const StatePtr &state)
{
    return new StatePtr(state);
}

void closeNow(const StatePtr &state)
{
    FpDevice *device = nullptr;
    {
        std::lock_guard lock(state->m);
        if (state->capturing || state->opening) // the capture or open under way closes when it ends
            return;
        if (!state->open) {
            state->closing = false;
            notify(state);
            return;
        }
        device = state->device;
        state->open = false;
    }
    fp_device_close(
        device, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<StatePtr> holder(static_cast<StatePtr *>(data));
            fp_device_close_finish(FP_DEVICE(source), result, nullptr);
            std::lock_guard lock((*holder)->m);
            (*holder)->closing = false;
            notify(*holder);
        },
        hold(state));
}

void captureDone(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<StatePtr> holder(static_cast<StatePtr *>(data));
    const StatePtr &state = *holder;
    GError *error = nullptr;
    FpImage *image = fp_device_capture_finish(FP_DEVICE(source), result, &error);
    QByteArray fitted;
    if (image) {
        gsize length = 0;
        const guchar *pixels = fp_image_get_data(image, &length);
        const int width = int(fp_image_get_width(image));
        const int height = int(fp_image_get_height(image));
        if (pixels && width > 0 && height > 0 && length >= gsize(width) * gsize(height))
            fitted = fitImage(QImage(pixels, width, height, width, QImage::Format_Grayscale8));
        g_object_unref(image);
    }
    if (error)
        g_error_free(error);
    bool closeAfter = false;
    {
        std::lock_guard lock(state->m);
        state->capturing = false;
        state->captured = true;
        state->captureFailed = fitted.isEmpty();
        state->image = fitted;
        closeAfter = state->closing;
        notify(state);
    }
    if (closeAfter)
        closeNow(state);
}

class LibfprintReader final : public FpReader {
public:
    LibfprintReader() : m_state(std::make_shared<State>()) {}
    ~LibfprintReader() override
    {
        Cancel();
        CloseDevice();
    }

    int OpenDevice() override
    {
        // A close still under way ends first, also one of the reader before
        // this one: libfprint refuses to open a device not yet closed.
        StatePtr previous;
        {
            std::lock_guard lock(lastMutex);
            previous = lastState.lock();
            lastState = m_state;
        }
        if (previous && previous != m_state)
            waitFor(m_state, [&] { return previous->idle(); }, 3000ms);
        waitFor(m_state, [&] { return !m_state->closing; }, 3000ms);
        {
            std::lock_guard lock(m_state->m);
            if (m_state->cancelled || m_state->closing)
                return 0;
            if (m_state->open)
                return 1;
            m_state->opening = true;
        }
        onGlib(m_state, [](const StatePtr &state) {
            FpDevice *found = nullptr;
            if (!state->cancelled) {
                GPtrArray *devices = fp_context_get_devices(fprintContext());
                for (guint i = 0; devices && i < devices->len && !found; ++i) {
                    auto *device = FP_DEVICE(g_ptr_array_index(devices, i));
                    if (fp_device_has_feature(device, FP_DEVICE_FEATURE_CAPTURE))
                        found = device;
                }
            }
            std::lock_guard lock(state->m);
            if (!found) {
                state->opening = false;
                state->closing = false;
                notify(state);
                return;
            }
            if (state->device != found) {
                if (state->device)
                    g_object_unref(state->device);
                state->device = FP_DEVICE(g_object_ref(found));
            }
            if (state->cancel)
                g_object_unref(state->cancel);
            state->cancel = g_cancellable_new();
            if (state->cancelled)
                g_cancellable_cancel(state->cancel);
            fp_device_open(
                state->device, state->cancel,
                [](GObject *source, GAsyncResult *result, gpointer data) {
                    std::unique_ptr<StatePtr> holder(static_cast<StatePtr *>(data));
                    const bool ok = fp_device_open_finish(FP_DEVICE(source), result, nullptr);
                    bool closeAfter = false;
                    {
                        std::lock_guard lock((*holder)->m);
                        (*holder)->opening = false;
                        (*holder)->open = ok;
                        (*holder)->captured = false;
                        (*holder)->image.clear();
                        closeAfter = (*holder)->closing;
                        notify(*holder);
                    }
                    if (closeAfter)
                        closeNow(*holder);
                },
                hold(state));
        });
        waitFor(m_state, [&] { return !m_state->opening; }, 10000ms);
        std::lock_guard lock(m_state->m);
        return m_state->open && !m_state->cancelled ? 1 : 0;
    }

    void CloseDevice() override
    {
        {
            std::lock_guard lock(m_state->m);
            m_state->captured = false;
            m_state->image.clear();
            if (!m_state->open && !m_state->opening)
                return;
            m_state->closing = true;
            if (m_state->capturing && m_state->cancel)
                g_cancellable_cancel(m_state->cancel);
        }
        onGlib(m_state, closeNow);
        // An open or capture still under way closes when it ends; the next
        // OpenDevice waits for that.
        waitFor(m_state, [&] { return !m_state->closing; }, 2000ms);
    }

    int ResetDevice() override { return kOk; }
    void LampOnOff(int, int) override {}

    int DetectFinger() override
    {
        bool start = false;
        {
            std::lock_guard lock(m_state->m);
            if (!m_state->open || m_state->cancelled)
                return kFailed;
            if (m_state->captured)
                return kOk;
            start = !m_state->capturing;
            m_state->capturing = true;
        }
        if (start)
            onGlib(m_state, [](const StatePtr &state) {
                GCancellable *cancel = nullptr;
                bool bail = false;
                {
                    std::lock_guard lock(state->m);
                    bail = !state->open || state->closing || state->cancelled;
                    if (bail) {
                        state->capturing = false;
                        notify(state);
                    }
                    cancel = state->cancel;
                }
                if (bail) {
                    closeNow(state);
                    return;
                }
                // Waits for a finger, then returns its image.
                fp_device_capture(state->device, TRUE, cancel, captureDone, hold(state));
            });
        // The caller polls at its own pace (the worker every 100 ms); only on
        // the GLib thread does looking run the context a little, as nothing
        // else would.
        if (onGlibThread())
            waitFor(m_state, [&] { return m_state->captured; }, 100ms);
        std::lock_guard lock(m_state->m);
        return m_state->captured ? kOk : kNoFinger;
    }

    int ReadImg() override
    {
        std::lock_guard lock(m_state->m);
        if (!m_state->captured || m_state->cancelled)
            return kFailed;
        m_state->captured = false;
        m_held = m_state->captureFailed ? QByteArray() : m_state->image;
        m_state->image.clear();
        return m_held.size() == kImageSize ? kOk : kFailed;
    }

    int UpImg(unsigned char *image) override
    {
        if (m_held.size() != kImageSize || !image || m_state->cancelled)
            return kFailed;
        memcpy(image, m_held.constData(), kImageSize);
        return kOk;
    }

    void Cancel() override
    {
        bool close = false;
        {
            std::lock_guard lock(m_state->m);
            m_state->cancelled = true;
            if (m_state->cancel)
                g_cancellable_cancel(m_state->cancel);
            // The sensor is let go of now, not when the worker next calls
            // (it may sit in a slow read while the next window wants it).
            close = (m_state->open || m_state->opening) && !m_state->closing;
            if (close)
                m_state->closing = true;
            notify(m_state);
        }
        if (close)
            onGlib(m_state, closeNow);
    }

private:
    StatePtr m_state;
    QByteArray m_held;
};

} // namespace

std::unique_ptr<FpReader> createLibfprintReader()
{
    return std::make_unique<LibfprintReader>();
}

} // namespace fpreader
