// Black-box checks of ovalune.dll as the host loads it.
#include "host/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/framework/service_locator.h"
#include "host/windows/pe_image.h"

namespace {

// Checks the DLL's binary surface: two tests read the export and import tables of the loaded
// image, and the third calls the factory entry with an otherwise unused service locator. Lower
// folds only ASCII letters, whatever the locale, so an import spelled KERNEL32.dll matches
// kernel32.dll in the lowercase list.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

class ModuleTest : public ::testing::Test {
 protected:
  refhost::Module module;
};

TEST_F(ModuleTest, ExportsExactlyTheTwoEntryPoints) {
  const refhost::pe::ExportTable exports = refhost::pe::Exports(module.handle());
  std::vector<std::string> names = exports.names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"yzoCanUnloadModule", "yzoGetObjectFactory"}));
  // An export by ordinal alone has no name, so the function count catches what the name list would
  // miss.
  EXPECT_EQ(exports.functions, 2u);
}

TEST_F(ModuleTest, DependsOnWindowsSystemLibrariesOnly) {
  static const char* const kSystem[] = {"kernel32.dll", "msvcrt.dll",  "advapi32.dll", "rpcrt4.dll",
                                        "user32.dll",   "shell32.dll", "ole32.dll",    "oleaut32.dll",
                                        "crypt32.dll",  "shlwapi.dll", "ws2_32.dll",   "userenv.dll",
                                        "wtsapi32.dll", "version.dll", "gdi32.dll",    "ntdll.dll"};
  const std::vector<std::string> dlls = refhost::pe::ImportedDlls(module.handle());
  // With an empty list the loop below would pass without checking anything.
  EXPECT_FALSE(dlls.empty());
  for (const std::string& dll : dlls)
    EXPECT_TRUE(std::find(std::begin(kSystem), std::end(kSystem), Lower(dll)) != std::end(kSystem))
        << dll << " is not a Windows system library";
}

TEST_F(ModuleTest, UnknownClassIdAnswersNotImplementedWithoutFactory) {
  auto locator = refhost::Make<refhost::ServiceLocator>();
  // Starts as a non-null dummy, never dereferenced, so the null below proves that the entry wrote
  // to it.
  yzo::IObjectFactory* factory = reinterpret_cast<yzo::IObjectFactory*>(0x1234);
  EXPECT_EQ(module.GetObjectFactory(locator.get(), 0x00000001, &factory), yzo::eNotImplemented);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(module.CanUnload(), yzo::eOk);
}

}  // namespace
