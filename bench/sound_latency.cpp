// From a sound's event reaching the shell (SoundCues::Play, which the page's
// message calls) to the sound's first samples on the sound server's sink:
// 20 measured plays after 3 unmeasured, their median, least and most. A
// recorder on the sink's monitor, reading 2 ms at a time, notes when the
// first loud samples arrive. Run through bench/sound_latency, which starts a
// private sound server whose only sink is a null sink.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "services/sounds/sound_cues.h"
#include "shell/sound_player.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
constexpr size_t kFragmentSamples = kRate / 500;  // 2 ms
constexpr int16_t kLoud = 600;                    // about -35 dB of full scale
constexpr int kWarmUp = 3;
constexpr int kMeasured = 20;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Reads the sink's monitor; once armed, notes when the first loud fragment
// arrived.
class Recorder {
 public:
  explicit Recorder(const std::string& source) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    const auto fragmentBytes = static_cast<uint32_t>(kFragmentSamples * sizeof(int16_t));
    const pa_buffer_attr attr{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, fragmentBytes};
    int error = 0;
    stream_ = pa_simple_new(nullptr, "lumo-bench", PA_STREAM_RECORD, source.c_str(), "record", &spec, nullptr,
                            &attr, &error);
    if (stream_ == nullptr) {
      std::fprintf(stderr, "cannot record %s: %s\n", source.c_str(), pa_strerror(error));
      std::exit(1);
    }
    thread_ = std::thread([this] { Read(); });
  }
  ~Recorder() {
    stop_ = true;
    thread_.join();
    pa_simple_free(stream_);
  }

  void Arm() {
    onsetNs_ = 0;
    armed_ = true;
  }
  // The arrival of the first loud fragment since Arm, or 0 within `waitMs`.
  int64_t Onset(int waitMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (onsetNs_ == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
    armed_ = false;
    return onsetNs_;
  }

 private:
  void Read() {
    std::vector<int16_t> fragment(kFragmentSamples);
    while (!stop_) {
      int error = 0;
      if (pa_simple_read(stream_, fragment.data(), fragment.size() * sizeof(int16_t), &error) < 0) return;
      const int64_t arrived = NowNs();
      const bool loud = std::any_of(fragment.begin(), fragment.end(),
                                    [](int16_t sample) { return sample > kLoud || sample < -kLoud; });
      if (loud && armed_ && onsetNs_ == 0) onsetNs_ = arrived;
    }
  }

  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> armed_{false};
  std::atomic<int64_t> onsetNs_{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sound_latency SOUND_PACK SINK\n");
    return 2;
  }
  lumo::SoundPlayer player;
  lumo::SoundCues cues(argv[1], "");
  cues.SetOutput([&player](const std::filesystem::path& path, int volume) { return player.Play(path, volume); });
  Recorder recorder(std::string(argv[2]) + ".monitor");
  // A new null sink hands over its first second or two in batches.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<double> latenciesMs;
  for (int i = 0; i < kWarmUp + kMeasured; ++i) {
    recorder.Arm();
    const int64_t start = NowNs();
    if (auto played = cues.Play(lumo::SoundEvent::kLike); !played.ok()) {
      std::fprintf(stderr, "%s\n", played.error().text.c_str());
      return 1;
    }
    const int64_t onset = recorder.Onset(2000);
    if (onset == 0) {
      std::fprintf(stderr, "play %d was not heard within 2 s\n", i + 1);
      return 1;
    }
    if (i >= kWarmUp) latenciesMs.push_back(static_cast<double>(onset - start) / 1e6);
    // The like's tone lasts 70 ms; the next starts in silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  std::vector<double> sorted = latenciesMs;
  std::sort(sorted.begin(), sorted.end());
  const double median = (sorted[kMeasured / 2 - 1] + sorted[kMeasured / 2]) / 2;
  std::printf("event to first samples on the sink, %d plays: median %.1f ms, least %.1f ms, most %.1f ms\n",
              kMeasured, median, sorted.front(), sorted.back());
  std::printf("each, ms:");
  for (const double each : latenciesMs) std::printf(" %.1f", each);
  std::printf("\n");
  return 0;
}
