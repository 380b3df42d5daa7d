// The connector's send-to-vendor packer through the real DLL: a threat package of about 20 MB (a
// description of 10,485,760 UTF-16 characters) packed into a temporary file, side by side with
// raw minizip writing the same three entries with the same parameters (deflate level 6) into a
// file of its own through its own stdio file functions: once in the packer's chunks of 512 bytes,
// once each entry in one write. The reference runtime's answer is made before each timed round, so
// that neither side counts the copy of the description. Each side runs five rounds, in turns; the
// best round of each counts. Prints the throughputs and the packer's ratio to each raw run (goal:
// at least 0.95 at the same chunks).
#include <windows.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "contracts/send_to_qo.h"
#include "host/host.h"
#include "host/legacy/av_service.h"
#include "host/module.h"

namespace {

using antimalware::IRemoteIo;
using product::facade::ISendToQoPacker;
using refhost::legacy::AvService;

constexpr yzo::clsid_t kPacker = 0xb17fd394;
constexpr int kRounds = 5;
constexpr std::size_t kDescriptionUnits = 10 * 1024 * 1024;
constexpr std::uint64_t kThreat = 5;
constexpr std::uint64_t kStorageNumber = 0x1ABCDEF12;
constexpr std::uint64_t kDescriptionKey = 0x77;

double Seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// Words from a small vocabulary in a fixed pseudo-random order: text that deflate compresses as it
// would a real report.
std::u16string Description() {
  static const char16_t* const kWords[] = {u"object ",  u"detected ", u"C:\\Users\\ann\\", u"Trojan.Win32 ",
                                           u"scanned ", u"archive ",  u"0x7f3a ",          u"quarantined ",
                                           u"heur ",    u"by ",       u"rule 4411 ",       u"signature "};
  std::u16string text;
  text.reserve(kDescriptionUnits);
  std::uint32_t state = 12345;
  while (text.size() < kDescriptionUnits) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % std::size(kWords)];
  }
  text.resize(kDescriptionUnits);
  return text;
}

std::string Bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

constexpr std::size_t kPackerChunk = 512;

// The three entries written by minizip itself, in writes of chunk bytes (0: each entry in one).
bool RawZip(const std::filesystem::path& file, const std::string (&data)[3], const char* const (&names)[3],
            std::size_t chunk) {
  zipFile zip = zipOpen64(file.string().c_str(), APPEND_STATUS_CREATE);
  const auto WriteEntry = [](zipFile zip, const std::string& bytes, std::size_t chunk) {
    const std::size_t step = chunk ? chunk : std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += step)
      if (zipWriteInFileInZip(zip, bytes.data() + at, static_cast<unsigned>(std::min(step, bytes.size() - at))) !=
          ZIP_OK)
        return false;
    return true;
  };
  if (!zip) return false;
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    const zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip4_64(zip, names[i], &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS, 8,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x0800, 0) == ZIP_OK &&
         WriteEntry(zip, data[i], chunk) && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

int main() {
  std::error_code ignored;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"ovalune_bench_packer_" + std::to_wstring(::GetCurrentProcessId()));
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder / L"temporary");
  // The packer's temporary files go beside the raw side's file.
  ::SetEnvironmentVariableW(L"TMP", (folder / L"temporary").c_str());
  ::SetEnvironmentVariableW(L"TEMP", (folder / L"temporary").c_str());

  int failures = 0;
  {
    refhost::Module module;
    refhost::Host host(folder);
    AvService av(host.legacy());
    const std::u16string description = Description();
    av.SetDescription(AvService::kMsgThreatDescription, kDescriptionKey, description);
    host.environment().Set(u"quarantine", u"C:\\ProgramData\\Product\\Quarantine");
    host.sendToVendor().quarantine->Add(kThreat, {kStorageNumber, kDescriptionKey, u"C:\\Users\\ann\\invoice.exe"});
    const std::string data[3] = {Bytes(u"C:\\ProgramData\\Product\\Quarantine\\00000001ABCDEF12.qoq"),
                                 Bytes(description), Bytes(av.ProductInformation())};
    const char* const names[3] = {"00000001abcdef12", "00000001abcdef12.txt", "info.txt"};
    const double megabytes = double(data[0].size() + data[1].size() + data[2].size()) / (1024.0 * 1024.0);

    auto answer = module.GetFactory(&host.locator(), kPacker);
    refhost::Ref<ISendToQoPacker> packer;
    if (yzo::Failed(answer.result) ||
        yzo::Failed(answer.factory->CreateInstance(&host.locator(), ISendToQoPacker::iid, packer.put_void()))) {
      std::printf("the packer cannot be made\n");
      return 1;
    }
    double packerBest = 1e9, chunkedBest = 1e9, rawBest = 1e9;
    std::uint64_t packageSize = 0, rawSize = 0;
    const std::filesystem::path raw = folder / L"raw.zip";
    const auto timeRaw = [&](std::size_t chunk, double& best) {
      const double start = Seconds();
      if (!RawZip(raw, data, names, chunk)) ++failures;
      best = std::min(best, Seconds() - start);
      rawSize = std::filesystem::file_size(raw, ignored);
      std::filesystem::remove(raw, ignored);
    };
    const auto timePacker = [&] {
      if (!av.PrepareDescription(AvService::kMsgThreatDescription, kDescriptionKey)) ++failures;
      refhost::Ref<IRemoteIo> package;
      const double start = Seconds();
      const yzo::result_t r = packer->PackThreatObject(kThreat, package.put());
      packerBest = std::min(packerBest, Seconds() - start);
      if (r != yzo::eOk || !package || package->GetSize(&packageSize) != yzo::eOk) ++failures;
      package.reset();
      host.tracer().Clear();
    };
    // The packer goes first in even rounds and last in odd ones: neither side always follows the other.
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) timePacker();
      timeRaw(kPackerChunk, chunkedBest);
      timeRaw(0, rawBest);
      if (round % 2 == 1) timePacker();
    }
    const double packerRate = megabytes / packerBest, chunkedRate = megabytes / chunkedBest,
                 rawRate = megabytes / rawBest;
    std::printf(
        "threat package of %.1f MB: packer %.1f MB/s (%.3f s), raw minizip in chunks of 512 bytes %.1f MB/s (%.3f s), "
        "raw minizip in one write an entry %.1f MB/s (%.3f s)\n",
        megabytes, packerRate, packerBest, chunkedRate, chunkedBest, rawRate, rawBest);
    std::printf("ratio at the same chunks %.2f (goal >= 0.95)\n", packerRate / chunkedRate);
    std::printf("ratio at minizip's own buffer %.2f\n", packerRate / rawRate);
    std::printf("archive sizes: package %llu bytes, raw %llu bytes\n", static_cast<unsigned long long>(packageSize),
                static_cast<unsigned long long>(rawSize));
  }
  std::filesystem::remove_all(folder, ignored);
  return failures;
}
