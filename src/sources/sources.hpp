#pragma once
// The sources of items linked into the program: each registers its enumerator classes with the
// factory and its storage service with the service registry.
namespace qor::sources {

// Once, before the first root is listed; later calls do nothing.
void RegisterSources();

}  // namespace qor::sources
