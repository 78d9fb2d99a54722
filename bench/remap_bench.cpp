// What `quakepal remap` costs and how well it matches, beside Pillow's
// quantize, ImageMagick's -remap and GIMP's indexed conversion in batch
// mode, on the same pictures and palette, all made by
// bench/scripts/remap_peers.py: a gradient, a dark noisy render, a
// photo-like scene (1024x1024 each), one of the palette's 224 ordinary
// colours only, and 200 textures of 256x256. One run of each peer.
//
// The peers are given all 256 colours, as the tools modders use do; the
// figures say what that costs in fullbright pixels.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "images/image.h"
#include "images/remap.h"
#include "palette/colour_space.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kPython = "/usr/bin/python3";
// QP_REMAP_BENCH_SOURCE_DIR and QP_REMAP_BENCH_BINARY_DIR must expand to strings when this
// compiles; the peers' script and the program under test are found through them.
const std::string kPeers = std::string(QP_REMAP_BENCH_SOURCE_DIR) + "/bench/scripts/remap_peers.py";
const std::string kProgram = std::string(QP_REMAP_BENCH_BINARY_DIR) + "/quakepal";
// The pictures scored by Difference in the quality table. "exact" is not among them because Count
// judges it, by the pixels that changed.
const char* const kScenes[] = {"gradient", "dark", "photo"};

// A file that cannot be opened gives an empty string, not an error; Picture relies on this to
// treat a missing result as an empty image.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Standard output of a shell command; empty when it failed.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command and returns its status. On anything but 0 the text already read
  // is dropped, so half a list of figures is not taken for a whole one.
  return pclose(pipe) == 0 ? out : std::string();
}

// Seconds a shell command takes, and its peak resident memory in KiB;
// seconds < 0 when it failed.
struct Run {
  // Stays negative unless the command exits normally with 0. Ratio turns a negative time into
  // "n/a", so a tool that is not installed does not stop the run.
  double seconds = -1;
  long peak_kib = 0;
};
// Runs the command through /bin/sh, so globs, redirections and variable settings work in it, and
// the shell's own start is part of the time.
Run Timed(const std::string& command) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the stdio flush, which would print the output
    // buffered by the parent a second time, and the non-zero code marks the run as failed.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child and the descendants it waited for, so earlier
  // commands do not leak into the figure. The peak is that of the largest single process, not a
  // sum.
  wait4(child, &status, 0, &usage);
  Run run;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run.seconds = qp::bench::SecondsSince(start);
  run.peak_kib = usage.ru_maxrss;
  return run;
}

// "name seconds" lines.
std::map<std::string, double> Figures(const std::string& text) {
  // Reading stops at the first pair that does not parse, and a repeated name keeps its last value.
  // Callers look names up with [], so a missing one reads as 0, which Ratio shows as "n/a".
  std::map<std::string, double> figures;
  std::istringstream lines(text);
  std::string name;
  double value;
  while (lines >> name >> value) figures[name] = value;
  return figures;
}

// A missing file and one that DecodeImage rejects with qp::Failure both come back as an empty
// image. Count and Difference check for that and answer NAN, so one absent result costs one figure
// and not the table.
qp::RgbaImage Picture(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.empty()) return {};
  try {
    return qp::DecodeImage(bytes);
  } catch (const qp::Failure&) {
    return {};
  }
}

// Each component in linear light, blurred by a Gaussian of 1 pixel: what
// the eye averages from a little distance.
std::vector<float> BlurredLight(const qp::RgbaImage& image) {
  const int w = image.width, h = image.height;
  // Three floats a pixel: alpha is left out. `pass` holds the picture between the two blurs.
  std::vector<float> light(3u * w * h), pass(light.size());
  for (std::size_t i = 0; i < light.size(); ++i) {
    // Maps a packed RGB index to its RGBA byte: i = 7 is pixel 2, component 1, so byte 2 * 4 + 1 =
    // 9.
    light[i] = static_cast<float>(qp::LinearOfByte(image.rgba[i / 3 * 4 + i % 3]));
  }
  float weights[7];
  float sum = 0;
  // Fills the seven weights and adds them up in one statement. Before scaling they are 1 in the
  // middle, then about 0.607, 0.135 and 0.011 on either side, with a sum of about 2.506.
  for (int k = -3; k <= 3; ++k) sum += weights[k + 3] = std::exp(-0.5f * k * k);
  // With the weights adding up to 1, an area of one flat colour keeps its light; otherwise the
  // blur itself would brighten or darken the picture.
  for (float& weight : weights) weight /= sum;
  // Blurs along one axis, chosen by (dx, dy) = (1, 0) or (0, 1). `from` and `to` must be different
  // vectors, since later pixels still read the unblurred values of their neighbours.
  auto blur = [&](const std::vector<float>& from, std::vector<float>& to, int dx, int dy) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          float v = 0;
          for (int k = -3; k <= 3; ++k) {
            // Samples beyond the border repeat the edge pixel: at x = 0, k = -3 reads x = 0 again.
            // The weights therefore still add up to 1 there, and the border does not darken.
            const int sx = std::clamp(x + k * dx, 0, w - 1), sy = std::clamp(y + k * dy, 0, h - 1);
            v += weights[k + 3] * from[3u * (sy * w + sx) + c];
          }
          to[3u * (y * w + x) + c] = v;
        }
      }
    }
  };
  // A Gaussian splits into a row pass and a column pass, so 7 + 7 samples a pixel do the work of
  // 49. The second pass writes back into `light`, which is what is returned.
  blur(light, pass, 1, 0);
  blur(pass, light, 0, 1);
  return light;
}

// Mean CIEDE2000 between two pictures over every other pixel each way,
// after the blur when `blurred`.
double Difference(const qp::RgbaImage& a, const qp::RgbaImage& b, bool blurred) {
  // Two empty images agree in size, so the test for emptiness is needed as well. Past this line
  // there is at least one pixel, and `count` cannot be 0 at the division.
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return NAN;
  std::vector<float> la, lb;
  if (blurred) {
    la = BlurredLight(a);
    lb = BlurredLight(b);
  }
  double sum = 0;
  long count = 0;
  // Steps of two both ways take a quarter of the pixels: 512 x 512 = 262144 colour differences for
  // a 1024 x 1024 picture. The blur before it still uses all of them.
  for (int y = 0; y < a.height; y += 2) {
    for (int x = 0; x < a.width; x += 2) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
      qp::Rgb ca, cb;
      if (blurred) {
        // Ciede2000 takes byte colours, so the blurred linear light is converted back to bytes
        // first, for both pictures alike.
        ca = {qp::ByteOfLinear(la[3 * i]), qp::ByteOfLinear(la[3 * i + 1]),
              qp::ByteOfLinear(la[3 * i + 2])};
        cb = {qp::ByteOfLinear(lb[3 * i]), qp::ByteOfLinear(lb[3 * i + 1]),
              qp::ByteOfLinear(lb[3 * i + 2])};
      } else {
        ca = {a.rgba[4 * i], a.rgba[4 * i + 1], a.rgba[4 * i + 2]};
        cb = {b.rgba[4 * i], b.rgba[4 * i + 1], b.rgba[4 * i + 2]};
      }
      sum += qp::Ciede2000(ca, cb);
      ++count;
    }
  }
  return sum / count;
}

// Per cent of pixels whose colour differs, and per cent shown in a
// fullbright's colour (224..255) that are not exactly that colour.
struct Counts {
  // NAN marks a comparison that could not be made, which keeps it apart from a true 0 per cent.
  double changed = NAN, fullbright = NAN;
};
Counts Count(const qp::RgbaImage& source, const qp::RgbaImage& result, const qp::Palette& palette) {
  if (source.width != result.width || source.height != result.height || result.rgba.empty()) {
    return {};
  }
  // Maps a colour, packed as 0xRRGGBB, to whether it belongs to the fullbrights alone.
  std::map<std::uint32_t, bool> fullbright_colour;
  for (int i = 0; i < 256; ++i) {
    const qp::Rgb c = qp::ColourOf(palette, i);
    const std::uint32_t key = c.red << 16 | c.green << 8 | c.blue;
    // The first index with a colour decides. Indices rise, so a colour found both below 224 and
    // among the fullbrights counts as ordinary: from an RGB picture nobody could tell which of the
    // two was used.
    if (!fullbright_colour.count(key)) fullbright_colour[key] = i >= 224;
  }
  long changed = 0, fullbright = 0;
  const std::size_t pixels = source.rgba.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = &source.rgba[4 * i];
    const std::uint8_t* r = &result.rgba[4 * i];
    // Alpha is not compared; only the colour shown counts.
    const bool same = s[0] == r[0] && s[1] == r[1] && s[2] == r[2];
    changed += !same;
    const auto found = fullbright_colour.find(r[0] << 16 | r[1] << 8 | r[2]);
    // A pixel that had the fullbright's colour in the source already is not a stray, hence the
    // test for a change first.
    fullbright += !same && found != fullbright_colour.end() && found->second;
  }
  return {100.0 * changed / pixels, 100.0 * fullbright / pixels};
}

std::string Ratio(double ours, double theirs) {
  // Written as negated comparisons so that NAN is caught along with 0 and the -1 of a failed run;
  // `ours <= 0` would let NAN through.
  if (!(ours > 0) || !(theirs > 0)) return "n/a";
  char text[32];
  // The result says how many times as long the second argument took: Ratio(0.5, 1.0) gives
  // "2.00x".
  std::snprintf(text, sizeof text, "%.2fx", theirs / ours);
  return text;
}

// GIMP in batch mode: the palette made from the lump, each scene and the
// exact picture converted without dither and with Floyd-Steinberg.
std::string GimpScript(const std::string& dir, const qp::Palette& palette, bool convert) {
  // The let* opened here is closed by the last line of the script, so whatever is added between
  // must be balanced in itself. Without `convert` the script only makes and deletes the palette,
  // which measures GIMP's start.
  std::string script = "(let* ((palette (car (gimp-palette-new \"quakepal-bench\"))))\n";
  for (int i = 0; i < 256; ++i) {
    const qp::Rgb c = qp::ColourOf(palette, i);
    script += "  (gimp-palette-add-entry palette \"\" '(" + std::to_string(c.red) + " " +
              std::to_string(c.green) + " " + std::to_string(c.blue) + "))\n";
  }
  if (convert) {
    for (const std::string name : {"gradient", "dark", "photo", "exact"}) {
      for (const auto& [method, dither] :
           {std::pair<std::string, std::string>{"none", "CONVERT-DITHER-NONE"},
            {"fs", "CONVERT-DITHER-FS"}}) {
        const std::string in = dir + "/" + name + ".png";
        // The name must follow the pattern prefix, scene, method, since main's quality table finds
        // the results of all tools that way.
        const std::string out = dir + "/gimp_" + name + "_" + method + ".png";
        script += "  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" + in + "\" \"" + in +
                  "\"))))\n    (gimp-image-convert-indexed image " + dither +
                  " CONVERT-PALETTE-CUSTOM 0 FALSE FALSE \"quakepal-bench\")\n"
                  "    (file-png-save-defaults RUN-NONINTERACTIVE image (car "
                  "(gimp-image-get-active-drawable image)) \"" +
                  out + "\" \"" + out + "\")\n    (gimp-image-delete image))\n";
      }
    }
  }
  script += "  (gimp-palette-delete \"quakepal-bench\"))\n(gimp-quit 0)\n";
  return script;
}

// HOME points into the scratch directory, so the run neither reads nor changes the user's own GIMP
// settings. A run stopped by `timeout` exits with a non-zero code and so gives a negative time,
// like any failure.
double RunGimp(const std::string& dir, const qp::Palette& palette, bool convert) {
  const std::string script_path = dir + (convert ? "/convert.scm" : "/empty.scm");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before GIMP
  // reads the script.
  std::ofstream(script_path) << GimpScript(dir, palette, convert);
  return Timed("HOME=" + dir +
               "/gimp-home timeout 600 gimp -i -d -f "
               "--batch-interpreter=plug-in-script-fu-eval -b - < " +
               script_path + " > /dev/null 2>&1")
      .seconds;
}

constexpr int kCommandRuns = 5;

// Takes a copy, so the caller's order is kept, and needs at least one value. Failed runs are -1
// and sort first: with five runs, three failures make the median -1, which Ratio shows as "n/a".
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MedianMs(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(1000 * qp::bench::SecondsSince(start));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The disk's part of a folder's run, which no program that puts its
// results on the disk can go below: each of `dir`'s files written anew
// under a temporary name, put on the disk and renamed into place, as remap
// does it, on as many threads as it uses. Seconds; < 0 on a failure.
double SyncedRewriteSeconds(const std::string& dir) {
  // The contents are read into memory before the clock starts, so only writing is timed. The
  // directory must exist, because the iterator throws otherwise; main creates it before the remap
  // run.
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
  }
  // Puts pages left over from earlier steps on the disk now, so that the fsync calls below do not
  // wait for them.
  sync();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // Each thread claims the next index from the shared counter, so no file is handled twice and a
    // thread with small files simply takes more. The loop ends once the claimed index is past the
    // list.
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& [path, bytes] = files[i];
      const std::string temporary = path + ".new";
      const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // A short write counts as a failure, since a rename would then put a cut-off file in place.
      const bool ok = fd >= 0 &&
                      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                      fsync(fd) == 0;
      if (fd >= 0) close(fd);
      // Threads only ever set `failed`, never clear it, so one failure anywhere survives. The
      // others carry on with their files.
      if (!ok || rename(temporary.c_str(), path.c_str()) != 0) failed = true;
    }
  };
  const auto start = Clock::now();
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of one thread.
  std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
  for (std::thread& thread : threads) thread = std::thread(work);
  // All threads are joined before the clock is read and `files` goes out of scope, as they work on
  // it by reference.
  for (std::thread& thread : threads) thread.join();
  const double seconds = qp::bench::SecondsSince(start);
  return failed || files.empty() ? -1 : seconds;
}

}  // namespace

// The order matters: the peers' script makes the pictures and palette first, the timed sections
// and the quality section then write results into the same directory, and the closing table reads
// them back by name before the directory is removed.
int main() {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char dir_template[] = "/tmp/quakepal-remap-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  if (Timed(kPython + " " + kPeers + " make " + dir).seconds < 0) {
    std::printf("remap: the pictures could not be made (Pillow and NumPy needed)\n");
    return 1;
  }
  qp::Palette palette{};
  const std::string lump = ReadFile(dir + "/palette.lmp");
  std::copy_n(lump.begin(), palette.size(), palette.begin());
  // Ends in a space so that the options and file names can be appended directly.
  const std::string q = kProgram + " remap --palette " + dir + "/palette.lmp ";

  // ---- Speed of one picture --------------------------------------------
  std::map<std::string, double> pillow = Figures(Output(kPython + " " + kPeers + " pillow " + dir));
  std::printf("One 1024x1024 picture, the method alone (median of 5; quakepal on %u cores):\n",
              std::max(1u, std::thread::hardware_concurrency()));
  std::printf("  %-10s %-6s %12s %12s %10s\n", "picture", "method", "quakepal", "Pillow",
              "quakepal");
  for (const std::string scene : {"gradient", "dark", "photo", "exact"}) {
    const qp::RgbaImage image = Picture(dir + "/" + scene + ".png");
    for (const auto& [method, dither] :
         {std::pair<std::string, qp::Dither>{"none", qp::Dither::kNone},
          {"fs", qp::Dither::kFloydSteinberg}}) {
      qp::RemapOptions options;
      options.dither = dither;
      // Calls Remap in this process on a picture decoded beforehand, so neither start-up nor file
      // access is in the figure.
      const double ours = MedianMs(5, [&] { qp::Remap(image, palette, options); });
      const double theirs = 1000 * pillow[scene + "_" + method];
      // The arguments are swapped here, so the column gives our time as a share of Pillow's: 50 ms
      // against 100 ms prints "0.50x Pillow's".
      std::printf("  %-10s %-6s %9.1f ms %9.1f ms %10s\n", scene.c_str(), method.c_str(), ours,
                  theirs, (Ratio(theirs, ours) + " Pillow's").c_str());
    }
  }

  // The machine may be shared: each tool runs in turn, several times, and
  // the median is kept.
  std::printf(
      "\nThe whole command on photo.png (read, map, write a PNG; median of %d runs, each tool "
      "in turn):\n",
      kCommandRuns);
  const std::string photo_bytes = ReadFile(dir + "/photo.png");
  for (const auto& [method, im_dither] :
       {std::pair<std::string, std::string>{"none", "None"}, {"fs", "FloydSteinberg"}}) {
    std::vector<double> ours_runs, magick_runs;
    long peak_kib = 0;
    for (int run = 0; run < kCommandRuns; ++run) {
      const Run ours = Timed(q + "--dither=" + method + " " + dir + "/photo.png -o " + dir +
                             "/q_photo_" + method + ".png");
      const Run magick = Timed("convert " + dir + "/photo.png -dither " + im_dither + " -remap " +
                               dir + "/palette.png PNG8:" + dir + "/im_photo_" + method + ".png");
      ours_runs.push_back(ours.seconds);
      magick_runs.push_back(magick.seconds);
      // The highest peak of the runs is kept, not the median, as it stands for what the command
      // may need.
      peak_kib = std::max(peak_kib, ours.peak_kib);
    }
    const double ours = Median(ours_runs), magick = Median(magick_runs);
    std::printf(
        "  %-4s quakepal %.3f s, ImageMagick %.3f s: %s faster; peak memory %ld KiB "
        "(the picture alone: %d KiB as RGBA)\n",
        method.c_str(), ours, magick, Ratio(ours, magick).c_str(), peak_kib,
        1024 * 1024 * 4 / 1024);
    // Where the command's time goes: its parts in this process (median of
    // 5 each), the rest being start-up, reading the file, writing the
    // result and flushing it to the disk.
    qp::RemapOptions options;
    options.dither = method == "fs" ? qp::Dither::kFloydSteinberg : qp::Dither::kNone;
    qp::RgbaImage decoded;
    qp::IndexedImage mapped;
    // The three parts form a chain: this fills `decoded`, the mapping reads it and fills `mapped`,
    // and the encoding reads that. They must stay in this order.
    const double decode_ms = MedianMs(5, [&] { decoded = qp::DecodeImage(photo_bytes); });
    const double map_ms = MedianMs(5, [&] { mapped = qp::Remap(decoded, palette, options); });
    std::size_t png_bytes = 0;
    const double encode_ms = MedianMs(
        5, [&] { png_bytes = qp::EncodeImage(mapped, palette, qp::PictureFormat::kPng).size(); });
    // The rest is not measured but left over: a command of 200 ms with parts of 40, 60 and 30 ms
    // leaves 70 ms.
    std::printf(
        "       its parts: decoding the PNG %.1f ms, mapping %.1f ms, encoding the result %.1f ms "
        "(%zu bytes); the rest (start-up, reading, writing, flushing to the disk) %.1f ms\n",
        decode_ms, map_ms, encode_ms, png_bytes, 1000 * ours - decode_ms - map_ms - encode_ms);
  }

  // ---- A folder ----------------------------------------------------------
  Timed("mkdir -p " + dir + "/q_textures");
  const Run folder =
      Timed(q + "--out-dir " + dir + "/q_textures " + dir + "/textures/*.png 2>/dev/null");
  const double pillow_folder =
      Figures(Output(kPython + " " + kPeers + " pillow-folder " + dir))["folder"];
  std::printf(
      "\n200 textures of 256x256 to indexed PNG, nearest: quakepal %.3f s (every core), "
      "Pillow %.3f s (a loop in one process): %s faster; each result is flushed to the disk "
      "before it replaces its name\n",
      folder.seconds, pillow_folder, Ratio(folder.seconds, pillow_folder).c_str());
  // How much of that is the disk's: the same results put on it alone, and cp.
  const double limit = SyncedRewriteSeconds(dir + "/q_textures");
  // cp does not flush its own output, so anything still waiting for the disk is written out first
  // and does not compete with the copy.
  sync();
  // cp_textures does not exist yet, so cp -r makes it the copy itself; if it did, the folder would
  // land inside it.
  const double copy = Timed("cp -r " + dir + "/q_textures " + dir + "/cp_textures").seconds;
  // Both ratios have our time on top: a limit of 0.2 s and a run of 0.3 s print "1.50x that".
  std::printf(
      "  the same 200 results only written, each put on the disk and renamed (the limit): "
      "%.3f s, quakepal %s that; cp of them: %.3f s, quakepal %s that\n",
      limit, Ratio(limit, folder.seconds).c_str(), copy, Ratio(copy, folder.seconds).c_str());

  // ---- Quality -------------------------------------------------------------
  for (const std::string scene : {"gradient", "dark", "photo", "exact"}) {
    // These runs are not timed and their outcome is not checked here: a result that is missing
    // shows up later as an empty picture. The prefixes q_, qo_, qa_ and im_ keep the tools' files
    // apart.
    for (const std::string method : {"none", "fs"}) {
      const std::string out = dir + "/q_" + scene + "_" + method + ".png";
      Timed(q + "--dither=" + method + " " + dir + "/" + scene + ".png -o " + out);
      Timed(q + "--metric=oklab --dither=" + method + " " + dir + "/" + scene + ".png -o " + dir +
            "/qo_" + scene + "_" + method + ".png");
      // The targets the peers have: every colour, fullbrights too.
      Timed(q + "--fullbright-pixels=any --dither=" + method + " " + dir + "/" + scene +
            ".png -o " + dir + "/qa_" + scene + "_" + method + ".png");
      Timed("convert " + dir + "/" + scene + ".png -dither " +
            (method == "fs" ? "FloydSteinberg" : "None") + " -remap " + dir +
            "/palette.png PNG8:" + dir + "/im_" + scene + "_" + method + ".png");
    }
  }
  // The run without conversions is the baseline that is subtracted below; both must succeed for a
  // figure to be printed.
  const double gimp_start = RunGimp(dir, palette, false);
  const double gimp_all = RunGimp(dir, palette, true);
  if (gimp_all > 0 && gimp_start > 0) {
    // Eight is four pictures times two dither methods in GimpScript, and must change with them.
    // Totals of 20 s and 4 s give (20 - 4) / 8 = 2 s a conversion.
    std::printf(
        "\nGIMP's batch: %.1f s for its 8 conversions, %.1f s of it starting up: %.2f s a "
        "conversion\n",
        gimp_all, gimp_start, (gimp_all - gimp_start) / 8);
  }

  struct Tool {
    const char* name;
    std::string prefix;
  };
  // Each prefix must match the one used when the tool's results were written; a new tool needs a
  // row here and files named prefix, scene, method.
  const std::vector<Tool> tools = {{"quakepal", "q_"},       {"quakepal oklab", "qo_"},
                                   {"quakepal, any", "qa_"}, {"Pillow", "pillow_"},
                                   {"ImageMagick", "im_"},   {"GIMP", "gimp_"}};
  const qp::RgbaImage exact = Picture(dir + "/exact.png");
  const qp::RgbaImage dark = Picture(dir + "/dark.png");
  std::printf("\nQuality (%% of pixels; CIEDE2000, mean over every other pixel each way):\n");
  std::printf("  %-15s %12s %12s %12s | %25s | %25s\n", "", "exact none", "exact fs", "dark stray",
              "fs, blurred: grad dark photo", "none, sharp: grad dark photo");
  for (const Tool& tool : tools) {
    const std::string p = dir + "/" + tool.prefix;
    // The source uses palette colours alone, so a perfect mapping changes nothing and any share
    // above 0 is loss.
    const Counts exact_none = Count(exact, Picture(p + "exact_none.png"), palette);
    const Counts exact_fs = Count(exact, Picture(p + "exact_fs.png"), palette);
    const Counts dark_none = Count(dark, Picture(p + "dark_none.png"), palette);
    std::printf("  %-15s %11.2f%% %11.2f%% %11.2f%% |", tool.name, exact_none.changed,
                exact_fs.changed, dark_none.fullbright);
    for (const char* scene : kScenes) {
      // Dithering gets single pixels wrong so that their average comes out right, so these results
      // are compared after the blur. The undithered ones below are compared pixel by pixel.
      std::printf(" %7.3f", Difference(Picture(dir + "/" + scene + ".png"),
                                       Picture(p + scene + "_fs.png"), true));
    }
    std::printf("   |");
    for (const char* scene : kScenes) {
      std::printf(" %7.3f", Difference(Picture(dir + "/" + scene + ".png"),
                                       Picture(p + scene + "_none.png"), false));
    }
    std::printf("\n");
  }
  std::printf(
      "(exact: the picture of the 224 ordinary colours, pixels changed; dark stray: "
      "pixels of the dark render shown as a fullbright without being one; n/a where a "
      "tool is missing)\n");
  // Comes last because the table above still reads its pictures from this directory; GIMP's home
  // goes with it.
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
