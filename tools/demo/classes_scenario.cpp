/*
 * Walks the class catalog and asks the module for the factory of each class id, checking every
 * answer against what the catalog says of that class. Each factory that comes back is asked for
 * one object, with the trace printed after both steps. Objects and factories are kept until the
 * totals are out, then released together. The return value depends on the catalog check alone.
 */
#include <cstdio>
#include <vector>

#include "host/class_catalog.h"
#include "scenario.h"

namespace demo {

int RunClasses(Context& context) {
  refhost::ServiceLocator& locator = context.host.locator();
  refhost::Tracer& tracer = context.host.tracer();
  std::vector<refhost::Ref<yzo::IObjectFactory>> factories;
  std::vector<refhost::Ref<yzo::IObject>> objects;
  std::size_t answered = 0, created = 0, total = 0, mismatches = 0;

  for (const refhost::ClassTable& table : refhost::ClassCatalog()) {
    std::printf("%s table (%zu classes)\n", table.name, table.classes.size());
    for (const refhost::ClassEntry& entry : table.classes) {
      ++total;
      tracer.Clear();
      refhost::Module::FactoryAnswer answer = context.module.GetFactory(&locator, entry.clsid);
      // Result and factory pointer have to agree: success without a factory, or eNotImplemented
      // with one, counts as a mismatch too.
      const bool asCatalogued = entry.offered ? answer.result == 0 && answer.factory
                                              : answer.result == yzo::eNotImplemented && !answer.factory;
      std::printf("  %s %s (%s): %s%s\n", Hex(entry.clsid).c_str(), entry.name,
                  entry.offered ? "offered" : "not offered yet", ResultText(answer.result).c_str(),
                  asCatalogued ? "" : " UNEXPECTED");
      if (!asCatalogued) ++mismatches;
      PrintTraceLines(tracer, "      ");
      if (!answer.factory) continue;
      ++answered;
      refhost::Ref<yzo::IObject> object;
      const yzo::result_t r = answer.factory->CreateInstance(&locator, 0, object.put_void());
      std::printf("    CreateInstance: %s\n", ResultText(r).c_str());
      PrintTraceLines(tracer, "      ");
      if (object) {
        ++created;
        objects.push_back(std::move(object));
      }
      factories.push_back(std::move(answer.factory));
    }
  }

  std::printf("%zu class ids, %zu factories, %zu objects, %zu answers not as catalogued\n", total, answered, created,
              mismatches);
  // The references were moved in here, so clearing drops them: objects first, then the factories
  // that made them.
  objects.clear();
  factories.clear();
  std::printf("released everything\n");
  PrintTraceLines(tracer, "  ");
  return mismatches == 0 ? 0 : 1;
}

}  // namespace demo
