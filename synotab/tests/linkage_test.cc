// Checks how the built libsynotab.so is linked, and which sleep hook runs where.
//
// This program links abseil's shared libraries but not synotab's hook, so in this
// process absl::SleepFor runs abseil's own default. The library is loaded the way
// the Java runtime loads it (dlopen, local scope).
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "absl/base/config.h"
#include "absl/synchronization/internal/per_thread_sem.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

const char* library_path = nullptr;

#define SYNOTAB_STRINGIFY_INNER(x) #x
#define SYNOTAB_STRINGIFY(x) SYNOTAB_STRINGIFY_INNER(x)
// "AbslInternalSleepFor_debian3" with this abseil build's suffix.
const char kHookName[] = SYNOTAB_STRINGIFY(ABSL_INTERNAL_C_SYMBOL(AbslInternalSleepFor));

struct Symbol {
  std::string name;
  const Elf64_Sym* sym;
};

// A read-only view of a 64-bit ELF file's sections and symbol tables.
class ElfFile {
 public:
  explicit ElfFile(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    struct stat st;
    fstat(fd, &st);
    size_ = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    base_ = static_cast<const char*>(map);
  }
  ~ElfFile() {
    if (base_ != nullptr) munmap(const_cast<char*>(base_), size_);
  }

  bool ok() const { return base_ != nullptr && std::memcmp(base_, ELFMAG, SELFMAG) == 0; }

  const Elf64_Shdr* Section(int index) const {
    return reinterpret_cast<const Elf64_Shdr*>(base_ + Header()->e_shoff) + index;
  }
  int SectionCount() const { return Header()->e_shnum; }
  std::string SectionName(int index) const {
    const Elf64_Shdr* names = Section(Header()->e_shstrndx);
    return base_ + names->sh_offset + Section(index)->sh_name;
  }

  // The symbols of the first section of `type` (SHT_SYMTAB or SHT_DYNSYM).
  std::vector<Symbol> Symbols(uint32_t type) const {
    std::vector<Symbol> symbols;
    for (int i = 0; i < SectionCount(); ++i) {
      const Elf64_Shdr* s = Section(i);
      if (s->sh_type != type) continue;
      const char* strings = base_ + Section(static_cast<int>(s->sh_link))->sh_offset;
      const auto* first = reinterpret_cast<const Elf64_Sym*>(base_ + s->sh_offset);
      for (size_t k = 1; k < s->sh_size / sizeof(Elf64_Sym); ++k) {
        symbols.push_back({strings + first[k].st_name, &first[k]});
      }
      break;
    }
    return symbols;
  }

  const Elf64_Sym* Find(uint32_t type, const std::string& name) const {
    for (const Symbol& s : Symbols(type)) {
      if (s.name == name) return s.sym;
    }
    return nullptr;
  }

 private:
  const Elf64_Ehdr* Header() const { return reinterpret_cast<const Elf64_Ehdr*>(base_); }

  const char* base_ = nullptr;
  size_t size_ = 0;
};

TEST(SynotabLinkage, OnlyTheJniEntryPointsAreExported) {
  ElfFile elf(library_path);
  ASSERT_TRUE(elf.ok()) << library_path;
  std::set<std::string> exported;
  for (const Symbol& s : elf.Symbols(SHT_DYNSYM)) {
    if (s.sym->st_shndx != SHN_UNDEF && ELF64_ST_BIND(s.sym->st_info) != STB_LOCAL) {
      exported.insert(s.name);
    }
  }
  EXPECT_THAT(exported,
              ::testing::UnorderedElementsAre(
                  "JNI_OnLoad",
                  "Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeCreate",
                  "Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeGetSynonyms",
                  "Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeDestroy"));
}

// Not in the dynamic symbol table at all: no reference inside the library can be
// bound to another library's hook, and the library's hook replaces nobody else's.
TEST(SynotabLinkage, TheSleepHookIsDefinedInsideAndBoundAtLinkTime) {
  ElfFile elf(library_path);
  ASSERT_TRUE(elf.ok());
  EXPECT_EQ(elf.Find(SHT_DYNSYM, kHookName), nullptr);
  const Elf64_Sym* hook = elf.Find(SHT_SYMTAB, kHookName);
  ASSERT_NE(hook, nullptr) << kHookName << " is missing from the library";
  EXPECT_EQ(ELF64_ST_TYPE(hook->st_info), STT_FUNC);
  EXPECT_NE(hook->st_shndx, SHN_UNDEF);
  EXPECT_GT(hook->st_size, 0u);
}

TEST(SynotabLinkage, ThePairsGroupPointerSitsInTheFileWrapperSection) {
  ElfFile elf(library_path);
  ASSERT_TRUE(elf.ok());
  // synotab::kSynonymPairsToc
  const Elf64_Sym* group = elf.Find(SHT_SYMTAB, "_ZN7synotab16kSynonymPairsTocE");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(elf.SectionName(group->st_shndx), "filewrapper_toc");
  EXPECT_EQ(group->st_size, 8u);
}

// Sleeps `duration` on a fresh thread through `sleep` with a blocked counter
// attached, and reports whether the counter was seen raised during the sleep.
bool SleepRaisesBlockedCounter(void (*sleep)(absl::Duration)) {
  std::atomic<int> blocked{0};
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    absl::synchronization_internal::PerThreadSem::SetThreadBlockedCounter(&blocked);
    sleep(absl::Milliseconds(500));
    done = true;
  });
  bool raised = false;
  while (!done.load()) {
    raised = raised || blocked.load() == 1;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  sleeper.join();
  return raised && blocked.load() == 0;
}

void AbseilSleep(absl::Duration d) { absl::SleepFor(d); }

using SleepHook = void (*)(absl::Duration);

TEST(SynotabLinkage, TheLoadedLibraryRunsItsOwnHookAndLeavesAbseilsAlone) {
  ASSERT_FALSE(SleepRaisesBlockedCounter(&AbseilSleep)) << "this process should have abseil's default";

  void* handle = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // A look-up through the handle finds only abseil's hook, in a dependency.
  Dl_info found = {};
  ASSERT_NE(dladdr(dlsym(handle, kHookName), &found), 0);
  EXPECT_THAT(found.dli_fname, ::testing::HasSubstr("libabsl_time"));

  // The hook is not exported; find it from its offset to an exported symbol.
  ElfFile elf(library_path);
  const Elf64_Sym* on_load = elf.Find(SHT_SYMTAB, "JNI_OnLoad");
  const Elf64_Sym* hook = elf.Find(SHT_SYMTAB, kHookName);
  ASSERT_TRUE(on_load != nullptr && hook != nullptr);
  const char* load_base = static_cast<const char*>(dlsym(handle, "JNI_OnLoad")) - on_load->st_value;
  auto synotab_hook = reinterpret_cast<SleepHook>(const_cast<char*>(load_base) + hook->st_value);

  EXPECT_TRUE(SleepRaisesBlockedCounter(synotab_hook)) << "synotab's hook is not this library's";
  EXPECT_FALSE(SleepRaisesBlockedCounter(&AbseilSleep)) << "loading synotab replaced abseil's hook";
  dlclose(handle);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of libsynotab.so>\n", argv[0]);
    return 2;
  }
  library_path = argv[1];
  return RUN_ALL_TESTS();
}
