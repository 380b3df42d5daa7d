/*
 * Has the packer build one package for a quarantined object and one for a module, copies each
 * package to a temporary file and lists that file as a zip archive. The host is seeded first: a
 * threat description, quarantine record 41 and module 42, so the two pack calls need nothing but
 * those numbers. Each package then goes through packing, Download and ListEntries, with the traces
 * printed after packing and again after release. A package that fails at any of these steps adds
 * one to the returned count, while a missing packer ends the run at once with 1.
 */
#include <windows.h>

#include <unzip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "contracts/send_to_qo.h"
#include "host/legacy/av_service.h"
#include "scenario.h"

namespace demo {

namespace {

using antimalware::IRemoteIo;
using product::facade::ISendToQoPacker;

constexpr yzo::clsid_t kPacker = 0xb17fd394;
constexpr std::uint64_t kThreat = 41;
constexpr std::uint64_t kModule = 42;

// The package's bytes, read through the package object by offset into file.
bool Download(IRemoteIo* package, const std::filesystem::path& file) {
  std::uint64_t size = 0;
  if (package->GetSize(&size) != yzo::eOk) return false;
  std::ofstream out(file, std::ios::binary);
  yzo::types::vector_t<std::uint8_t> chunk;
  // The offset moves by the bytes really delivered, not by 4096, so a short read leaves no gap.
  // With full chunks, 10000 bytes are read at offsets 0, 4096 and 8192, the last read giving 1808.
  // An empty chunk has to fail, because the offset would never move again.
  for (std::uint64_t offset = 0; offset < size; offset += chunk.size()) {
    if (package->Read(offset, 4096, chunk) != yzo::eOk || chunk.size() == 0) return false;
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
  std::printf("    %llu bytes read through the package object\n", static_cast<unsigned long long>(size));
  return true;
}

// Every entry of the archive: its name, size and text (UTF-16, cut to one line).
int ListEntries(const std::filesystem::path& file) {
  unzFile zip = unzOpen64(file.string().c_str());
  if (!zip) {
    std::printf("    not a zip archive\n");
    // The caller expects three entries, so 0 makes a file that is no archive count as a failure.
    return 0;
  }
  int entries = 0;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256] = {};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    // Stays empty when the entry can't be opened; the entry is listed and counted all the same.
    std::u16string text;
    if (unzOpenCurrentFile(zip) == UNZ_OK) {
      char16_t buffer[512];
      // Each read asks for up to 1024 bytes, the size of 512 UTF-16 units. The result counts
      // bytes, hence the halving below, which drops an odd last byte. Zero means the end of the
      // entry and a negative number an error; both end the loop.
      for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(n) / 2);
      unzCloseCurrentFile(zip);
    }
    std::printf("    %-22s %6llu bytes, flag 0x%04lx, method %lu: \"%s\"\n", name,
                static_cast<unsigned long long>(info.uncompressed_size), info.flag, info.compression_method,
                ToUtf8(text.substr(0, 60)).c_str());
    ++entries;
  }
  unzClose(zip);
  return entries;
}

}  // namespace

int RunConnector(Context& context) {
  refhost::Host& host = context.host;
  // The process id in the name keeps runs that overlap in time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"ovalune_demo_connector_" + std::to_wstring(::GetCurrentProcessId()));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  refhost::legacy::AvService av(host.legacy());
  av.SetDescription(refhost::legacy::AvService::kMsgThreatDescription, 0x77,
                    u"Trojan.Win32.Demo, detected in C:\\Users\\ann\\Downloads\\invoice.exe");
  host.environment().Set(u"quarantine", u"C:\\ProgramData\\Product\\Quarantine");
  host.sendToVendor().quarantine->Add(kThreat, {0x1ABCDEF12, 0x77, u"C:\\Users\\ann\\Downloads\\invoice.exe"});
  const std::filesystem::path module = folder / L"module.dll";
  // The temporary stream is closed at the end of this statement, so the two bytes are on disk
  // before the packer is asked for the module.
  std::ofstream(module) << "MZ";
  host.sendToVendor().modules->Add(kModule, module.u16string());

  int failures = 0;
  yzo::result_t r = 0;
  const auto packer = CreateObject<ISendToQoPacker>(context, kPacker, r);
  std::printf("send-to-vendor packer: %s\n", ResultText(r).c_str());
  if (!packer) return 1;
  for (const bool threat : {true, false}) {
    std::printf(threat ? "  the package of quarantined object %llu\n" : "  the package of module %llu\n",
                static_cast<unsigned long long>(threat ? kThreat : kModule));
    // Drops what creating the packer or the previous package left behind, so the next lines
    // printed belong to this pack call.
    host.tracer().Clear();
    refhost::Ref<IRemoteIo> package;
    r = threat ? packer->PackThreatObject(kThreat, package.put())
               : packer->PackModule(kModule, package.put());
    std::printf("    %s: %s\n", threat ? "PackThreatObject" : "PackModule", ResultText(r).c_str());
    PrintTraceLines(host.tracer(), "    ");
    if (!package) {
      ++failures;
      continue;
    }
    const std::filesystem::path copy = folder / (threat ? L"threat.zip" : L"module.zip");
    // A failed download is not listed, and either problem counts once for this package.
    if (!Download(package.get(), copy) || ListEntries(copy) != 3) ++failures;
    package.reset();
    // The print after packing emptied the tracer, so the lines below come from the download and
    // the release.
    std::printf("    package released:\n");
    PrintTraceLines(host.tracer(), "    ");
  }
  // This result is only shown; it does not enter the failure count.
  std::printf("  an aps object is not packed: %s\n", ResultText(packer->PackApsObject({})).c_str());
  std::filesystem::remove_all(folder, ignored);
  return failures;
}

}  // namespace demo
