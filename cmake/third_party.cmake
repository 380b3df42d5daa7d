# Third-party code built from the sources that scripts/bootstrap.sh prepares under OVALUNE_DEPS.
# Their own warnings are not ours: each target is compiled without warnings, with its headers
# exposed as system headers.

# zlib: the mingw-w64 build from Debian, linked from its static archive so that the DLL imports
# system libraries only.
find_package(ZLIB REQUIRED)
find_library(OVALUNE_ZLIB_STATIC NAMES libz.a REQUIRED)
add_library(zlib_static INTERFACE)
target_include_directories(zlib_static SYSTEM INTERFACE ${ZLIB_INCLUDE_DIRS})
target_link_libraries(zlib_static INTERFACE ${OVALUNE_ZLIB_STATIC})

# SQLite in serialized threading mode, compiled into whatever links it, with its recovery
# extension (sqlite3_recover_*), which reads a damaged file's pages through sqlite_dbpage.
add_library(sqlite3 STATIC ${OVALUNE_DEPS}/sqlite/sqlite3.c ${OVALUNE_DEPS}/sqlite/sqlite3recover.c
                           ${OVALUNE_DEPS}/sqlite/dbdata.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${OVALUNE_DEPS}/sqlite)
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
                                           SQLITE_ENABLE_DBPAGE_VTAB SQLITE_CORE)
target_compile_options(sqlite3 PRIVATE -w -O2)
# The recovery extension marks its virtual-table entry for export from a DLL; nothing of SQLite is
# exported.
set_source_files_properties(${OVALUNE_DEPS}/sqlite/sqlite3recover.c ${OVALUNE_DEPS}/sqlite/dbdata.c
                            PROPERTIES COMPILE_OPTIONS "-D__declspec(x)=")

# minizip's writer over caller-supplied file functions, and its reader for the tests.
add_library(minizip STATIC ${OVALUNE_DEPS}/minizip/zip.c ${OVALUNE_DEPS}/minizip/ioapi.c)
target_include_directories(minizip SYSTEM PUBLIC ${OVALUNE_DEPS}/minizip)
target_compile_definitions(minizip PUBLIC NOCRYPT NOUNCRYPT)
target_compile_options(minizip PRIVATE -w)
target_link_libraries(minizip PUBLIC zlib_static)
if(OVALUNE_SHIPPED_DLL_ONLY)
  # In the shipped DLL zip.c's fallback on minizip's fopen-based default file functions goes to a
  # filler of the module (see src/CMakeLists.txt), and the defaults must not be linked: each
  # function of ioapi.c gets a section of its own (without unwind tables) for the DLL's link to
  # collect, and the C library's fopen is renamed to a function that exists nowhere, so that the
  # link fails should a default be kept.
  set_source_files_properties(${OVALUNE_DEPS}/minizip/ioapi.c PROPERTIES COMPILE_OPTIONS
    "-ffunction-sections;-fno-asynchronous-unwind-tables;-fno-unwind-tables;-Dfopen=minizip_default_file_functions_left_out;-Dfopen64=minizip_default_file_functions_left_out")
endif()
# What follows serves only the tests, the reference host and the tools.
if(OVALUNE_SHIPPED_DLL_ONLY)
  return()
endif()
add_library(minizip_unzip STATIC ${OVALUNE_DEPS}/minizip/unzip.c)
target_compile_options(minizip_unzip PRIVATE -w)
target_link_libraries(minizip_unzip PUBLIC minizip)

# pugixml with wchar_t text: UTF-16 on this target.
add_library(pugixml STATIC ${OVALUNE_DEPS}/pugixml/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${OVALUNE_DEPS}/pugixml)
target_compile_definitions(pugixml PUBLIC PUGIXML_WCHAR_MODE)
target_compile_options(pugixml PRIVATE -w)

# nlohmann/json, header-only: only its own folder is exposed to the cross compiler.
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${OVALUNE_DEPS}/json-include)
