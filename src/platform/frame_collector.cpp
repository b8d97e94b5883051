#include "platform/frame_collector.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

struct Rect {
    int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;  // inclusive; empty as made
    bool Empty() const { return right < left; }
    void Join(const Rect& other) {
        if (other.Empty()) return;
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

constexpr Rect kWholeScreen{0, 0, kScreenWidth - 1, kScreenHeight - 1};

// The smallest rectangle that holds every pixel in which the two differ.
Rect Difference(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before) {
    Rect rect;
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        if (std::memcmp(now.data() + row, before.data() + row, kScreenWidth) == 0) continue;
        int first = 0, last = kScreenWidth - 1;
        while (now[row + first] == before[row + first]) ++first;
        while (now[row + last] == before[row + last]) --last;
        rect.Join({first, y, last, y});
    }
    return rect;
}

AnimationFrame Cut(const std::vector<uint8_t>& screen, const Rect& rect) {
    AnimationFrame frame;
    frame.left = rect.left;
    frame.top = rect.top;
    frame.width = rect.right - rect.left + 1;
    frame.height = rect.bottom - rect.top + 1;
    frame.pixels.reserve(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int y = rect.top; y <= rect.bottom; ++y) {
        const auto row = screen.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
        frame.pixels.insert(frame.pixels.end(), row + rect.left, row + rect.right + 1);
    }
    return frame;
}

void Paste(std::vector<uint8_t>& screen, const AnimationFrame& frame) {
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(screen.data() + static_cast<size_t>(frame.top + y) * kScreenWidth + static_cast<size_t>(frame.left),
                    frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width),
                    static_cast<size_t>(frame.width));
}

Rect RectOf(const AnimationFrame& frame) {
    return {frame.left, frame.top, frame.left + frame.width - 1, frame.top + frame.height - 1};
}

// Whether captured frame `index` of `count` is one of `keep` evenly spaced ones.
std::vector<bool> EvenlySpaced(size_t count, size_t keep) {
    std::vector<bool> kept(count, count <= keep);
    if (count <= keep) return kept;
    for (size_t k = 0; k < keep; ++k) kept[keep == 1 ? count - 1 : (k * (count - 1) + (keep - 1) / 2) / (keep - 1)] = true;
    return kept;
}

constexpr auto kEnterShownFor = std::chrono::milliseconds(20);

int Centiseconds(BackendClock::duration span) {
    return static_cast<int>((std::chrono::duration_cast<std::chrono::milliseconds>(span).count() + 5) / 10);
}

}  // namespace

size_t FrameCollector::CostOf(const Captured& captured) {
    // The pixels and the heap's own bookkeeping for them; the records are
    // counted as the list holds room for them.
    constexpr size_t kHeapBlock = 16;
    return captured.change.pixels.capacity() + kHeapBlock;
}

size_t FrameCollector::Bytes() const { return bytes_ + captured_.capacity() * sizeof(Captured); }

void FrameCollector::Keep(Captured captured) {
    bytes_ += CostOf(captured);
    captured_.push_back(std::move(captured));
    while (Bytes() > budget_ && captured_.size() > 2) Thin();
}

void FrameCollector::Add(const Framebuffer& screen, BackendClock::time_point at) {
    if (captured_.empty()) {
        last_.pixels = screen.pixels;
        Keep({at, Cut(screen.pixels, kWholeScreen)});
        return;
    }
    Rect changed = Difference(screen.pixels, last_.pixels);
    if (changed.Empty()) return;
    last_.pixels = screen.pixels;
    Captured& back = captured_.back();
    const bool unseen = at == back.at;  // the frame before was never seen
    // The newest kept frame takes this one in while it stands for fewer
    // than its share; the first stays the screen as the run began.
    if (unseen || (captured_.size() > 1 && back.shown < stride_)) {
        changed.Join(RectOf(back.change));
        bytes_ -= CostOf(back);
        Captured merged{at, Cut(screen.pixels, changed), back.shown + (unseen ? 0 : 1)};
        captured_.pop_back();
        Keep(std::move(merged));
        return;
    }
    Keep({at, Cut(screen.pixels, changed)});
}

// Every two neighbours after the first become one, replayed on a canvas so
// that the pair's rectangle holds the screen after the later of them. In
// place, so that thinning needs little more memory than the budget.
void FrameCollector::Thin() {
    stride_ *= 2;
    std::vector<uint8_t> canvas(static_cast<size_t>(kScreenWidth) * kScreenHeight, kBlack);
    Paste(canvas, captured_.front().change);
    size_t kept = 1;
    for (size_t i = 1; i < captured_.size(); ++i, ++kept) {
        Captured& first = captured_[i];
        Paste(canvas, first.change);
        if (i + 1 == captured_.size() || first.shown + captured_[i + 1].shown > stride_) {
            if (kept != i) captured_[kept] = std::move(first);
            continue;
        }
        Captured& second = captured_[++i];
        Paste(canvas, second.change);
        Rect both = RectOf(first.change);
        both.Join(RectOf(second.change));
        Captured pair{second.at, Cut(canvas, both), first.shown + second.shown};
        first.change.pixels = {};
        second.change.pixels = {};
        captured_[kept] = std::move(pair);
    }
    captured_.resize(kept);
    captured_.shrink_to_fit();
    bytes_ = 0;
    for (const Captured& captured : captured_) bytes_ += CostOf(captured);
}

std::vector<AnimationFrame> FrameCollector::Frames(size_t maxFrames, int lastDelayCs) const {
    std::vector<AnimationFrame> frames;
    std::vector<int> shownAtCs;
    if (captured_.empty()) return frames;
    const std::vector<bool> kept = EvenlySpaced(captured_.size(), std::max<size_t>(maxFrames, 1));
    std::vector<uint8_t> canvas(static_cast<size_t>(kScreenWidth) * kScreenHeight, kBlack);
    std::vector<uint8_t> emitted = canvas;
    for (size_t i = 0; i < captured_.size(); ++i) {
        Paste(canvas, captured_[i].change);
        if (!kept[i]) continue;
        const Rect changed = frames.empty() ? kWholeScreen : Difference(canvas, emitted);
        if (changed.Empty()) continue;  // the frame before stays the longer
        AnimationFrame frame = Cut(canvas, changed);
        Paste(emitted, frame);
        frames.push_back(std::move(frame));
        shownAtCs.push_back(Centiseconds(captured_[i].at - captured_.front().at));
    }
    for (size_t i = 0; i + 1 < frames.size(); ++i) frames[i].delayCs = shownAtCs[i + 1] - shownAtCs[i];
    frames.back().delayCs = lastDelayCs;
    return frames;
}

int AnimationRecorder::WaitKey(const Framebuffer& screen) {
    if (collecting) frames.Add(screen, Now());
    const int key = HeadlessBackend::WaitKey(screen);
    // The screen with the line typed is seen for a frame's time, even when
    // the line then draws at once.
    if (key == kEnter) SleepUntil(Now() + kEnterShownFor);
    return key;
}

RunSignal AnimationRecorder::Poll(const Framebuffer& screen, bool present) {
    if (present && collecting) frames.Add(screen, Now());
    return HeadlessBackend::Poll(screen, present);
}
