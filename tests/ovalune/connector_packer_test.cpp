// The connector's send-to-vendor packer through the real DLL: threat and module packages read
// through the package object and opened as zip archives, reading by offset, the temporary file's
// life, and failures, each leaving no file and no legacy object behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/send_to_qo.h"
#include "fixtures/temp_folder.h"
#include "fixtures/zip_reader.h"
#include "host/host.h"
#include "host/legacy/av_service.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/module.h"

namespace {

using antimalware::IRemoteIo;
using product::facade::ISendToQoPacker;
using refhost::Ref;
using refhost::legacy::AvService;
using refhost::legacy::Runtime;

constexpr yzo::clsid_t kPacker = 0xb17fd394;
// Written in decimal this is 1234605616436508552, the form in which the packer traces the id.
constexpr std::uint64_t kThreat = 0x1122334455667788;
// Longer than 32 bits on purpose: its nine hexadecimal digits are padded to sixteen, giving
// 00000001abcdef12 as the entry name and 00000001ABCDEF12.qoq as the stored file, so a cut to 32
// bits would show.
constexpr std::uint64_t kStorageNumber = 0x1ABCDEF12;
constexpr std::uint64_t kDescriptionKey = 0x55;
constexpr std::uint64_t kModule = 9;

// u8string gives char8_t text, which is copied byte by byte into a plain string so that it can be
// joined with and compared to trace lines.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The temporary files of the legacy runtime go to a folder of the test's own.
class TemporaryFolderOf {
 public:
  // Saves the old values before replacing them. Both variables are set because Windows looks at
  // TMP first and then at TEMP when it picks the temporary folder. A variable that did not exist
  // is saved as an empty string.
  explicit TemporaryFolderOf(const std::filesystem::path& folder) {
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t value[MAX_PATH] = {};
      m_saved.push_back({name, ::GetEnvironmentVariableW(name, value, MAX_PATH) ? value : std::wstring()});
      ::SetEnvironmentVariableW(name, folder.c_str());
    }
  }
  ~TemporaryFolderOf() {
    // An empty saved value means that there was no such variable, and passing null removes it
    // again.
    for (const auto& [name, value] : m_saved) ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  }

 private:
  // The names point to string literals, which live as long as the program, so keeping bare
  // pointers is fine.
  std::vector<std::pair<const wchar_t*, std::wstring>> m_saved;
};

// Gives each test a quarantined object, a module file, a temporary folder of its own and the AV
// service. The destructor makes the checks common to all tests, so a test need not repeat them.
class ConnectorPacker : public ::testing::Test {
 protected:
  ConnectorPacker() {
    // Redirecting the variables only names the folder; it has to exist before the packer asks for
    // a temporary file, and before TemporaryFiles lists it.
    std::filesystem::create_directories(temporary);
    host.sendToVendor().quarantine->Add(kThreat, {kStorageNumber, kDescriptionKey, u"C:\\Users\\ann\\evil.exe"});
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before a test packs it. A module whose file is missing cannot be packed.
    std::ofstream(modulePath) << "MZ";
    host.sendToVendor().modules->Add(kModule, modulePath.u16string());
    // The stored object's path is built from this folder, not from the original path given above.
    host.environment().Set(u"quarantine", u"C:\\Q");
  }
  // Runs after the test body's packages and packers are gone but before the members are destroyed,
  // so the folder and the host can still be asked what was left behind.
  ~ConnectorPacker() override {
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(host.legacy().OpenObjects(), openObjects);
  }

  // Returns an empty reference on failure and puts the code in result if the caller wants it. The
  // factory is used only when GetFactory succeeded.
  Ref<ISendToQoPacker> Open(refhost::Module& from, yzo::result_t* result = nullptr) {
    Ref<ISendToQoPacker> packer;
    auto answer = from.GetFactory(&host.locator(), kPacker);
    yzo::result_t r = answer.result;
    if (!yzo::Failed(r)) r = answer.factory->CreateInstance(&host.locator(), ISendToQoPacker::iid, packer.put_void());
    if (result) *result = r;
    return packer;
  }
  std::vector<std::filesystem::path> TemporaryFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) files.push_back(entry.path());
    return files;
  }
  // The package's bytes through GetSize and Read, opened as an archive.
  fixtures::ZipArchive Unpack(IRemoteIo* package) {
    std::uint64_t size = 0;
    EXPECT_EQ(package->GetSize(&size), 0u);
    std::string bytes;
    yzo::types::vector_t<std::uint8_t> chunk;
    // Reads in steps of 1000 bytes. A package of 2500 bytes is read at 0, 1000 and 2000, and the
    // last call asks for 1000 but gets 500. The size check below catches a chunk that was too
    // short or still held earlier bytes.
    for (std::uint64_t offset = 0; offset < size; offset += 1000) {
      EXPECT_EQ(package->Read(offset, 1000, chunk), 0u);
      bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    EXPECT_EQ(bytes.size(), size);
    // Written beside the temporary folder and not in it, so this copy is not counted as a file
    // left by the packer.
    const auto path = folder / L"read.zip";
    std::ofstream(path, std::ios::binary) << bytes;
    return fixtures::ReadZip(path);
  }
  // Compares entries by position, so their order in the archive is part of what is expected. The
  // entry count is asserted first because the loop indexes by the expected list.
  static void ExpectEntries(const fixtures::ZipArchive& archive,
                            const std::vector<std::pair<std::string, std::u16string>>& expected) {
    ASSERT_TRUE(archive.opened);
    EXPECT_EQ(archive.error, "");
    ASSERT_EQ(archive.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].first);
      const fixtures::ZipEntry& entry = archive.entries[i];
      EXPECT_EQ(entry.name, expected[i].first);
      // An entry holds the UTF-16 bytes of its text. For the first entry that text is the path of
      // the object, not the content of the file.
      EXPECT_EQ(entry.data, fixtures::Utf16Bytes(expected[i].second));
      // Bit 11 of a zip entry's flags says that the name is UTF-8. It stands in both the central
      // directory and the local header, and readers may look at either, so both are checked.
      EXPECT_EQ(entry.central.flag, 0x0800u);
      EXPECT_EQ(entry.localFlag, 0x0800u);
      // Method 8 is deflate.
      EXPECT_EQ(entry.central.compression_method, 8u);
      // The date is a fixed value, so it does not depend on when the package was made.
      EXPECT_EQ(entry.central.dosDate, 0x00200000u);
      // The lengths are unsigned, so one sum of zero shows that there is no extra field in either
      // header and no comment.
      EXPECT_EQ(entry.central.size_file_extra + entry.localExtraLength + entry.central.size_file_comment, 0u);
    }
  }
  // The temporary file the last package was written to, from the packer's trace.
  std::filesystem::path PackageFile() const {
    constexpr std::string_view kName = "MakeZip. FileName: ";
    std::filesystem::path file;
    for (const auto& line : host.tracer().Lines())
      if (const std::size_t at = line.text.find(kName); at != std::string::npos) {
        const std::string name = line.text.substr(at + kName.size());
        // A later match overwrites an earlier one, so the newest package wins; without a match the
        // path stays empty. Going through char8_t makes the path read the name as UTF-8 and not in
        // the system's narrow code page.
        file = std::filesystem::path(std::u8string(name.begin(), name.end()));
      }
    return file;
  }

  // The order of these members matters. The folder comes first because the paths below are built
  // from it and it must outlive the rest. The variables are redirected before the host is made and
  // restored after it is gone. The count of open objects comes last, so it includes what the host
  // and the AV service hold themselves.
  TempFolder folder{L"packer"};
  std::filesystem::path temporary = folder / L"temporary";
  TemporaryFolderOf redirected{temporary};
  std::filesystem::path modulePath = folder / L"mod.dll";
  refhost::Host host{folder.path()};
  AvService av{host.legacy()};
  std::size_t openObjects = host.legacy().OpenObjects();
};

TEST_F(ConnectorPacker, FactoryRowMakesThePackerWithItsOneInterface) {
  refhost::Module module;
  // Id 0 asks for the object without naming an interface, and it must work as well as the packer's
  // own id.
  for (yzo::iid_t iid : {yzo::iid_t{0}, ISendToQoPacker::iid}) {
    SCOPED_TRACE(iid);
    yzo::IObject* object = nullptr;
    auto answer = module.GetFactory(&host.locator(), kPacker);
    ASSERT_EQ(answer.result, 0u);
    ASSERT_EQ(answer.factory->CreateInstance(&host.locator(), iid, reinterpret_cast<void**>(&object)), 0u);
    // Starts as a non-null value to show that a miss sets the output to null. The package object
    // behaves differently: its miss leaves the output as it was.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IRemoteIo::iid, &other), yzo::eNoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 1u);  // "AVService"
    // Held by a bare pointer, so it is released by hand; the counts below rely on this being the
    // last reference.
    object->Release();
  }
  EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorPacker, WithoutTheAvServiceThePackerIsNotMade) {
  refhost::Module module;
  host.legacy().taskManager().failures()[refhost::legacy::TaskManager::Operation::kGetService].FailAll(0x800000c5);
  yzo::result_t result = 0;
  EXPECT_FALSE(Open(module, &result));
  // The lookup's own code 0x800000c5 does not come through here; the packer's construction answers
  // 0x8000004c.
  EXPECT_EQ(result, 0x8000004cu);
  EXPECT_TRUE(host.tracer().Contains("Exception during object construction: "));
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorPacker, ThreatPackageHoldsTheStoredObjectsPathItsDescriptionAndTheProductInformation) {
  refhost::Module module;
  {
    Ref<ISendToQoPacker> packer = Open(module);
    ASSERT_TRUE(packer);
    Ref<IRemoteIo> package;
    // Three entries come out of one call: the stored path, the description that the AV service
    // gives for the object's key, and the product information.
    ASSERT_EQ(packer->PackThreatObject(kThreat, package.put()), 0u);
    ExpectEntries(Unpack(package.get()),
                  {{"00000001abcdef12", u"C:\\Q\\00000001ABCDEF12.qoq"},
                   {"00000001abcdef12.txt", av.Description(AvService::kMsgThreatDescription, kDescriptionKey)},
                   {"info.txt", av.ProductInformation()}});
    const auto messages = av.Messages();
    // Asserted before the two are indexed. One message is sent for each text, the description
    // first.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].msgId, AvService::kMsgThreatDescription);
    EXPECT_EQ(messages[0].key, kDescriptionKey);
    EXPECT_EQ(messages[1].msgId, AvService::kMsgProductInformation);
    EXPECT_TRUE(host.tracer().Contains("SendToQoPackerImpl::PackThreatObject begin. id = 1234605616436508552"));
    EXPECT_TRUE(host.tracer().Contains(". Pack file with treat info: C:\\Q\\00000001ABCDEF12.qoq"));
    EXPECT_TRUE(host.tracer().Contains("SendToQoPackerImpl::PackThreatObject end. id = 1234605616436508552"));
    const std::filesystem::path file = PackageFile();
    ASSERT_TRUE(std::filesystem::exists(file));
    // Asks the file system whether both are the same folder, because the same folder can be
    // spelled differently, for example with short names.
    EXPECT_TRUE(std::filesystem::equivalent(file.parent_path(), temporary));
    package.reset();
    // The package object owns its file: dropping the last reference above deletes it, and the
    // packer is still alive at this point.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(host.tracer().Contains("RemoteIoImpl::~RemoteIoImpl file " + Utf8(file) + " will be deleted."));
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorPacker, StoredObjectsPathFollowsTheQuarantineFolder) {
  struct Case {
    const char16_t* folder;
    const char16_t* path;
  };
  // The joining rule by example: a separator already at the end is not doubled, a folder written
  // with slashes gets a slash, a folder with no separator at all gets a backslash, and an empty
  // folder leaves the bare file name.
  const Case cases[] = {
      {u"C:\\Q\\", u"C:\\Q\\00000001ABCDEF12.qoq"},
      {u"C:/data/q", u"C:/data/q/00000001ABCDEF12.qoq"},
      {u"C:/data/q/", u"C:/data/q/00000001ABCDEF12.qoq"},
      {u"q", u"q\\00000001ABCDEF12.qoq"},
      {u"", u"00000001ABCDEF12.qoq"},
  };
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  // One packer serves all the cases, so the folder must be looked up on each call and not once at
  // construction.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.folder));
    host.environment().Set(u"quarantine", c.folder);
    Ref<IRemoteIo> package;
    ASSERT_EQ(packer->PackThreatObject(kThreat, package.put()), 0u);
    const auto archive = Unpack(package.get());
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[0].data, fixtures::Utf16Bytes(c.path));
  }
}

TEST_F(ConnectorPacker, ModulePackageIsNamedByTheModulesFileOrItsFileValue) {
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  const std::u16string path = modulePath.u16string();
  Ref<IRemoteIo> package;
  ASSERT_EQ(packer->PackModule(kModule, package.put()), 0u);
  ExpectEntries(Unpack(package.get()), {{"mod.dll", path},
                                        {"mod.dll.txt", av.Description(AvService::kMsgModuleDescription, kModule)},
                                        {"info.txt", av.ProductInformation()}});
  // Checked while the package is still held, so the packer must close these objects before it
  // returns and not leave them to the package.
  EXPECT_EQ(host.legacy().OpenObjects(), openObjects);  // the file and file value objects are closed

  // A path without a file-name part: the entries are named by the file value, in hexadecimal.
  const std::u16string folderPath = folder.path().u16string() + u"\\";
  // The trailing backslash leaves no last component to name the entries by. The id becomes 10, as
  // in the trace checked below.
  host.sendToVendor().modules->Add(kModule + 1, folderPath);
  ASSERT_EQ(packer->PackModule(kModule + 1, package.put()), 0u);
  // Sixteen hexadecimal digits and the closing zero.
  char name[17];
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(Runtime::FileValue(folderPath)));
  const auto archive = Unpack(package.get());
  ASSERT_EQ(archive.entries.size(), 3u);
  EXPECT_EQ(archive.entries[0].name, name);
  EXPECT_EQ(archive.entries[1].name, std::string(name) + ".txt");
  EXPECT_TRUE(host.tracer().Contains("SendToQoPackerImpl::PackModule end. id = 10"));
}

// Module names are outside text: a name that a zip reader would place outside the package's folder
// (on a drive, or above the folder) is made relative; one that names no file at all gives way to
// the file value, as an empty name does.
TEST_F(ConnectorPacker, ModuleEntryNamesStayUnderThePackagesFolder) {
  // "C:" names resolve in the current folder of drive C, where the test's files are.
  ASSERT_EQ(folder.path().root_name(), L"C:");
  // Given back however the test ends, so that the folder can go.
  struct CurrentFolder {
    // The member is initialized before the body runs, so the old folder is saved before it is
    // changed.
    explicit CurrentFolder(const std::filesystem::path& folder) : saved(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    // This local goes before the fixture does. Windows does not delete a folder that is a
    // process's current one, so the fixture's folder could not be removed otherwise.
    ~CurrentFolder() { std::filesystem::current_path(saved); }
    std::filesystem::path saved;
  } current(folder.path());
  // The modules packed must be there to open, so the two names in the table that lead to a file
  // get one in the current folder.
  std::ofstream(folder / L"x") << "x";
  std::ofstream(folder / L"x.dll") << "MZ";
  struct Case {
    const char16_t* path;
    const char* entry;  // null: the file value
  };
  // "C:x" loses its drive and becomes "x". The others have no file name once the drive is taken
  // off: "C:.." leaves "..", and "C:" leaves nothing, so their entries are named by the file
  // value.
  const Case cases[] = {{u"C:x", "x"},   {u"C:x.dll", "x.dll"}, {u"C:..", nullptr},
                        {u".", nullptr}, {u"..", nullptr},      {u"C:", nullptr}};
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  // Raised before each use, so the first module is 101; each case gets a module of its own, away
  // from the fixture's 9.
  std::uint64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(std::filesystem::path(c.path)));
    host.sendToVendor().modules->Add(++id, c.path);
    Ref<IRemoteIo> package;
    ASSERT_EQ(packer->PackModule(id, package.put()), 0u);
    // A std::string must not be made from a null pointer, so a null entry becomes an empty string
    // until the file value is filled in.
    std::string expected = c.entry ? c.entry : "";
    if (!c.entry) {
      char value[17];
      std::snprintf(value, sizeof(value), "%016llx", static_cast<unsigned long long>(Runtime::FileValue(c.path)));
      expected = value;
    }
    const auto archive = Unpack(package.get());
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[0].name, expected);
    EXPECT_EQ(archive.entries[1].name, expected + ".txt");
    // Only the entry's name is changed; its content still gives the module's path exactly as
    // recorded.
    EXPECT_EQ(archive.entries[0].data, fixtures::Utf16Bytes(c.path));
    // This folder need not exist, as the joining and normalizing work on the text alone. An entry
    // named ".." would end up at C:\received, whose parent is not the package folder, and so fail
    // the check.
    const std::filesystem::path base = L"C:\\received\\package";
    for (const auto& entry : archive.entries) {
      const std::filesystem::path placed =
          (base / std::filesystem::path(std::u8string(entry.name.begin(), entry.name.end()))).lexically_normal();
      EXPECT_EQ(placed.parent_path(), base) << entry.name;
    }
  }
  packer.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

// A name longer than a zip header's 16-bit length field is refused: the package fails with
// 0x80000046 and leaves no file, where it used to be reported written with its entries lost. The
// module record's path ends for the file system at a zero, after which its last component runs on.
TEST_F(ConnectorPacker, AModuleNameLongerThanAZipHeaderHoldsFailsAndLeavesNoFile) {
  // Up to the zero this is the fixture's mod.dll, so the file is found and opened. The last
  // component after the backslash is 70000 letters of one byte each in UTF-8, more than the 65535
  // that a 16-bit length can hold.
  std::u16string path = modulePath.u16string();
  path += u'\0';
  path += u'\\';
  path += std::u16string(70000, u'n');
  host.sendToVendor().modules->Add(kModule + 1, path);
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  // A non-null start value shows that the failure sets the output to null and not merely leaves it
  // alone.
  IRemoteIo* package = reinterpret_cast<IRemoteIo*>(1);
  EXPECT_EQ(packer->PackModule(kModule + 1, &package), yzo::eInvalidArgument);
  EXPECT_EQ(package, nullptr);
  EXPECT_TRUE(TemporaryFiles().empty());
  bool traced = false;
  // Looks for the level and the text in the same line, so the refusal must be traced as a level
  // 300 message with the real length.
  for (const auto& line : host.tracer().Lines())
    traced = traced || (line.level == 300 && line.text.find("an entry name of 70000 bytes") != std::string::npos);
  EXPECT_TRUE(traced);
  packer.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorPacker, PackageIsReadByOffset) {
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  Ref<IRemoteIo> package;
  ASSERT_EQ(packer->PackThreatObject(kThreat, package.put()), 0u);
  std::uint64_t size = 0;
  ASSERT_EQ(package->GetSize(&size), 0u);
  // The file is held without sharing: the whole of it comes through the package too.
  yzo::types::vector_t<std::uint8_t> whole;
  // Asks for 100 bytes more than there are; a read that reaches the end gives what is left and
  // still succeeds.
  ASSERT_EQ(package->Read(0, static_cast<std::uint32_t>(size) + 100, whole), 0u);
  ASSERT_EQ(whole.size(), size);
  const std::string bytes(reinterpret_cast<const char*>(whole.data()), whole.size());
  // The signature of a zip local file header, which starts an archive that has entries.
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  yzo::types::vector_t<std::uint8_t> data;
  // Ten bytes before the end, a request for 100 gives exactly those ten.
  ASSERT_EQ(package->Read(size - 10, 100, data), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), bytes.substr(bytes.size() - 10));
  // Starting past the end is no error either. The vector held ten bytes from the read before, so a
  // size of 0 also shows that Read replaces its content.
  ASSERT_EQ(package->Read(size + 5, 10, data), 0u);
  EXPECT_EQ(data.size(), 0u);
}

// Calls side by side each write a package of their own, in a temporary file of its own.
TEST_F(ConnectorPacker, PackagesMadeSideBySideHaveTheirOwnFiles) {
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  constexpr int kCalls = 4;
  // Each thread writes to its own slot of the two arrays, so they need no lock.
  Ref<IRemoteIo> packages[kCalls];
  yzo::result_t results[kCalls] = {};
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i)
      threads.emplace_back([&, i] {
        // Odd calls pack the module and even ones the threat, so both ways of packing run at the
        // same time. The results are stored here and checked after the join.
        results[i] =
            i % 2 ? packer->PackModule(kModule, packages[i].put()) : packer->PackThreatObject(kThreat, packages[i].put());
      });
    // The threads use locals by reference and must be finished before the results are read or the
    // vector is destroyed.
    for (auto& thread : threads) thread.join();
  }
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], 0u);
    ASSERT_TRUE(packages[i]);
    const auto archive = Unpack(packages[i].get());
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[0].name, i % 2 ? "mod.dll" : "00000001abcdef12");
  }
  // All four packages are still held, so four files at once show that none was shared or
  // overwritten.
  EXPECT_EQ(TemporaryFiles().size(), static_cast<std::size_t>(kCalls));
  // The package answers its own id only and leaves the output of a miss as it was.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(packages[0]->QueryInterface(ISendToQoPacker::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
  for (auto& package : packages) package.reset();
}

TEST_F(ConnectorPacker, ApsObjectsAreNotPacked) {
  refhost::Module module;
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  product::facade::ApsObjectId id{};
  // Sixteen different bytes, a0 to af, so a changed order or a dropped byte would show in the
  // traced id.
  for (std::uint8_t i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  // The call is refused with its own code, yet both its begin and its end are traced.
  EXPECT_EQ(packer->PackApsObject(id), 0x80000043u);
  EXPECT_TRUE(host.tracer().Contains(
      "product_connector_facade::SendToQoPackerImpl::PackApsObject begin. id = a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
  EXPECT_TRUE(host.tracer().Contains(
      "product_connector_facade::SendToQoPackerImpl::PackApsObject end. id = a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
}

// Every failure gives its code, writes no package and leaves no temporary file (checked by the
// fixture) and no legacy object open.
TEST_F(ConnectorPacker, FailuresGiveTheirCodesAndLeaveNothingBehind) {
  using Operation = refhost::legacy::Operation;
  // setUp breaks one thing just before the call, and module tells whether PackModule or
  // PackThreatObject is to meet it.
  struct Case {
    const char* name;
    bool module;
    std::function<void()> setUp;
    yzo::result_t result;
  };
  // Most codes come through as they were set. Two rows differ: refused product information gives
  // 0x8000004c in place of its 0x800000c5, and a missing module file gives 0x8000004c as well. The
  // closures hold references to the fixture and run one at a time in the loop below.
  const Case cases[] = {
      {"no quarantine service", false, [&] { host.locator().Absent(product::facade::IQuarantineObjectService::iid); },
       refhost::ServiceLocator::kNotRegistered},
      {"refused object", false, [&] { host.sendToVendor().quarantine->failures().FailAll(0x80000045); }, 0x80000045},
      {"no quarantine folder", false, [&] { host.environment().failures().FailAll(0x80000046); }, 0x80000046},
      {"no temporary name", false, [&] { host.legacy().failures()[Operation::kTempFileName].FailAll(0x8000004b); },
       0x8000004b},
      {"refused description", false, [&] { av.failures()[AvService::kMsgThreatDescription].FailAll(0x80000045); },
       0x80000045},
      {"refused product information", false,
       [&] { av.failures()[AvService::kMsgProductInformation].FailAll(0x800000c5); }, 0x8000004c},
      {"no module information", true, [&] { host.sendToVendor().modules->failures().FailAll(0x80000045); }, 0x80000045},
      {"module file missing", true, [&] { std::filesystem::remove(modulePath); }, 0x8000004c},
      {"module file not opened", true, [&] { host.legacy().failures()[Operation::kOpenFile].FailAll(0x8000004b); },
       0x8000004b},
      {"no file value", true, [&] { host.legacy().failures()[Operation::kFileValue].FailAll(0x8000004b); }, 0x8000004b},
      {"refused module description", true, [&] { av.failures()[AvService::kMsgModuleDescription].FailAll(0x80000045); },
       0x80000045},
  };
  refhost::Module module;
  // The same packer goes through all the rows, so anything a failed call left in it would be met
  // by the next one.
  Ref<ISendToQoPacker> packer = Open(module);
  ASSERT_TRUE(packer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    host.tracer().Clear();
    IRemoteIo* package = reinterpret_cast<IRemoteIo*>(1);
    const yzo::result_t r =
        c.module ? packer->PackModule(kModule, &package) : packer->PackThreatObject(kThreat, &package);
    EXPECT_EQ(r, c.result);
    // The output started as a non-null value, so null here was written by the failing call.
    EXPECT_EQ(package, nullptr);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(host.legacy().OpenObjects(), openObjects);
    // Everything a row can have changed is put back, whichever row it was; a failure left on would
    // stop the next row at the wrong step.
    host.locator().Normal(product::facade::IQuarantineObjectService::iid);
    host.sendToVendor().quarantine->failures().Stop();
    host.sendToVendor().modules->failures().Stop();
    host.environment().failures().Stop();
    host.legacy().failures().Stop();
    av.failures().Stop();
    // Made again because the missing-file row deleted it and the rows after it need a module that
    // is there.
    std::ofstream(modulePath) << "MZ";
  }
  // With nowhere to put the package the call is refused, and the fixture then checks that no file
  // was left by it.
  EXPECT_EQ(packer->PackThreatObject(kThreat, nullptr), yzo::eInvalidArgument);
  // The packer counts as a live object of the module, so it has to go before the module can say
  // that it may unload.
  packer.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

}  // namespace
