// The module's legacy root glue against the reference runtime: imports, temporary files, path
// conversion and the task manager holder.
#include <windows.h>

#include <string>

#include "fixtures/legacy_fixture.h"
#include "host/framework/service_locator.h"
#include "host/legacy/providers.h"
#include "platform/varnel_string.h"
#include "platform/varnel_task_manager.h"
#include "yzo/exception.h"

namespace {

using RootGlueTest = LegacyTest;

TEST_F(RootGlueTest, ImportTableRowsAreResolvedOrLeftNull) {
  const varnel::ImportRow* table = varnel::ImportTable();
  for (std::uint32_t i = 0; i < varnel::kImportCount; ++i) {
    EXPECT_EQ(table[i].group, 3u);
    EXPECT_EQ(table[i].functionId, varnel::kImportIds[i]);
    // Imported functions are numbered from 1 and table rows from 0, hence i + 1.
    EXPECT_EQ(*table[i].target, varnel::ImportedFunction(i + 1));
  }
  // One more row follows the last import, and its null target marks the end of the table.
  EXPECT_EQ(table[varnel::kImportCount].target, nullptr);
  EXPECT_NE(varnel::ImportTempFileName(), nullptr);
  EXPECT_NE(varnel::ImportRemoveFile(), nullptr);
  EXPECT_NE(varnel::ImportConvertPath(), nullptr);
  // A missing function leaves its target null and does not fail the whole table, so callers have
  // to check for null.
  EXPECT_EQ(varnel::ImportedFunction(1), nullptr);  // a function the runtime does not have
  runtime->failures()[refhost::legacy::Operation::kResolveImportTable].FailNth(1, 0x80000042);
  EXPECT_EQ(varnel::RootOps().ResolveImportTable(g_root, 0, table, 0), 0x80000042u);
}

TEST_F(RootGlueTest, TemporaryFileNamedAndRemovedThroughStringObjects) {
  cWideStr path;
  {
    // Lends the path to the runtime as a string object. The block ends before the path is read, so
    // the object is gone by then.
    ScopedStringObject object(&path);
    ASSERT_EQ(varnel::ImportTempFileName()(object.Get(), u"", varnel::kCodePageUtf16), 0u);
  }
  ASSERT_FALSE(path.empty());
  // The file functions of Windows take wchar_t, so the UTF-16 text is copied into a wide string.
  const std::wstring name(path.view().begin(), path.view().end());
  EXPECT_NE(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  {
    ScopedStringObject object(&path);
    EXPECT_EQ(varnel::ImportRemoveFile()(object.Get(), 1), 0u);
  }
  EXPECT_EQ(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RootGlueTest, PathConversionAsksForALargerBuffer) {
  // Long enough to overflow the first buffer: 590 characters, a backslash, the 8 of file.txt and
  // the terminator make the 600 expected below.
  const std::wstring folder(590, L'f');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_LEGACY_FOLDER", folder.c_str()));
  char16_t buffer[260];
  std::uint32_t size = 260;
  const varnel::ConvertPathFn convert = varnel::ImportConvertPath();
  // The size goes in as the capacity and comes back as the length needed, terminator included, so
  // a second call with that size succeeds.
  ASSERT_EQ(convert(u"%OVALUNE_LEGACY_FOLDER%\\file.txt", buffer, &size), varnel::kBufferTooSmall);
  EXPECT_EQ(size, 600u);
  std::u16string large(size, u'\0');
  ASSERT_EQ(convert(u"%OVALUNE_LEGACY_FOLDER%\\file.txt", large.data(), &size), 1u);
  // Going through c_str cuts the buffer at the terminator, which would otherwise count as part of
  // the text.
  EXPECT_EQ(std::u16string(large.c_str()), std::u16string(folder.begin(), folder.end()) + u"\\file.txt");
  // The calls above changed the size, so it is set back to the capacity of the small buffer. A
  // path with nothing to expand gives 0, a converted one 1.
  size = 260;
  EXPECT_EQ(convert(u"C:\\plain", buffer, &size), 0u);
  ::SetEnvironmentVariableW(L"OVALUNE_LEGACY_FOLDER", nullptr);
}

// Follows the provider's reference count while a holder is created, destroyed and made to fail.
// The holder takes one reference and gives it back, and constructors that throw must not keep any.
TEST_F(RootGlueTest, TaskManagerHolder) {
  auto locator = refhost::Make<refhost::ServiceLocator>();
  auto provider = refhost::Make<refhost::legacy::TaskManagerProvider>(runtime);
  locator->Register(IVarnelTaskManagerProvider::iid, static_cast<IVarnelTaskManagerProvider*>(provider.get()));
  {
    const shared_utils::ScopedTmProvider holder(locator.get());
    EXPECT_EQ(holder.GetTaskManager(), taskManager());
    EXPECT_EQ(provider->RefCount(), 3u);  // ours, the locator's and the holder's
  }
  EXPECT_EQ(provider->RefCount(), 2u);
  provider->failures().FailAll(0x80000042);
  try {
    shared_utils::ScopedTmProvider holder(locator.get());
    ADD_FAILURE() << "a failing provider must throw";
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "shareduitls");
    EXPECT_EQ(e.GetLine(), 229u);
    EXPECT_EQ(e.GetResult(), 0x80000042u);
  }
  provider->failures().Stop();
  // The call now succeeds but yields a null task manager, which is refused with a different
  // exception than a failure code.
  provider->SucceedWithNull(true);
  EXPECT_THROW(shared_utils::ScopedTmProvider holder(locator.get()), yzo::CheckFailedException);
  EXPECT_EQ(provider->RefCount(), 2u);
  // Without the registration the provider cannot be found at all, a third kind of failure with its
  // own exception.
  locator->Clear();
  EXPECT_THROW(shared_utils::ScopedTmProvider holder(locator.get()), yzo::GetInterfaceException);
}

}  // namespace
