// JNI entry points of synotab, called by
// com.veltra.knowledge.sorvel.chat.search.impl.NativeSynonymTable.
//
// A handle is the address of a SynonymTable made by nativeCreate. The library
// remembers which handles are open, so a handle of 0, one already destroyed or
// one it never made throws IllegalStateException instead of touching memory.
// Look-ups hold the registry in shared mode for their whole run, so a destroy
// waits for the look-ups of its table to finish.
#include <jni.h>

#include <string>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/tz/embedded_files.h"
#include "synotab/jni/registry_lock.h"
#include "synotab/table/synonym_table.h"

namespace synotab {
// The pairs file, embedded at build time (one entry, "synonym_pairs.txt").
extern const base::EmbeddedFileToc kSynonymPairs[];
}  // namespace synotab

namespace {

using synotab::SynonymTable;

// Guards the set of open tables: exclusive to open or close a table, shared for
// the whole of a look-up. Taken only through the locks of registry_lock.h, which
// ThreadSanitizer sees.
ABSL_CONST_INIT absl::Mutex open_tables_mutex(absl::kConstInit);

absl::flat_hash_set<SynonymTable*>& OpenTables() {
  static auto* tables = new absl::flat_hash_set<SynonymTable*>();
  return *tables;
}

const SynonymTable* FindOpenTable(jlong handle) ABSL_SHARED_LOCKS_REQUIRED(open_tables_mutex) {
  auto* table = reinterpret_cast<SynonymTable*>(static_cast<intptr_t>(handle));
  return handle != 0 && OpenTables().contains(table) ? table : nullptr;
}

void ThrowNotOpen(JNIEnv* env, jlong handle) {
  jclass exception = env->FindClass("java/lang/IllegalStateException");
  if (exception == nullptr) return;  // NoClassDefFoundError is pending
  env->ThrowNew(exception, absl::StrCat("synonym table handle is not open: ", handle).c_str());
  env->DeleteLocalRef(exception);
}

// The bytes of a Java string as modified UTF-8; a null string is the empty word.
bool WordBytes(JNIEnv* env, jstring word, std::string* bytes) {
  bytes->clear();
  if (word == nullptr) return true;
  const char* chars = env->GetStringUTFChars(word, nullptr);
  if (chars == nullptr) return false;  // OutOfMemoryError is pending
  bytes->assign(chars);
  env->ReleaseStringUTFChars(word, chars);
  return true;
}

// A Java String[] of `words`, each decoded from its bytes as UTF-8.
jobjectArray ToJavaStrings(JNIEnv* env, const std::vector<std::string>& words) {
  jstring charset = env->NewStringUTF("UTF-8");
  jclass string_class = env->FindClass("java/lang/String");
  if (charset == nullptr || string_class == nullptr) return nullptr;
  jmethodID from_bytes = env->GetMethodID(string_class, "<init>", "([BLjava/lang/String;)V");
  jstring empty = env->NewStringUTF("");
  if (from_bytes == nullptr || empty == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(words.size()), string_class, empty);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(word.size()));
    if (bytes == nullptr) return nullptr;
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(word.size()),
                            reinterpret_cast<const jbyte*>(word.data()));
    auto* text = static_cast<jstring>(env->NewObject(string_class, from_bytes, bytes, charset));
    env->DeleteLocalRef(bytes);
    if (text == nullptr) return nullptr;
    env->SetObjectArrayElement(array, static_cast<jsize>(i), text);
    env->DeleteLocalRef(text);
  }
  env->DeleteLocalRef(empty);
  env->DeleteLocalRef(string_class);
  env->DeleteLocalRef(charset);
  return array;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return -1;
  return JNI_VERSION_1_6;
}

JNIEXPORT jlong JNICALL
Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeCreate(JNIEnv*, jclass) {
  auto* table = new SynonymTable();
  const base::EmbeddedFileToc& pairs = synotab::kSynonymPairs[0];
  table->Build(std::string_view(pairs.data, pairs.size), synotab::kScoreThreshold);
  synotab::ExclusiveLock lock(&open_tables_mutex);
  OpenTables().insert(table);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(table));
}

JNIEXPORT jobjectArray JNICALL
Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeGetSynonyms(
    JNIEnv* env, jclass, jlong handle, jstring word) {
  synotab::SharedLock lock(&open_tables_mutex);
  const SynonymTable* table = FindOpenTable(handle);
  if (table == nullptr) {
    ThrowNotOpen(env, handle);
    return nullptr;
  }
  std::string bytes;
  if (!WordBytes(env, word, &bytes)) return nullptr;
  return ToJavaStrings(env, table->FindSynonyms(bytes));
}

JNIEXPORT void JNICALL
Java_com_veltra_knowledge_sorvel_chat_search_impl_NativeSynonymTable_nativeDestroy(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) return;
  SynonymTable* table = reinterpret_cast<SynonymTable*>(static_cast<intptr_t>(handle));
  {
    synotab::ExclusiveLock lock(&open_tables_mutex);
    if (OpenTables().erase(table) == 0) {
      ThrowNotOpen(env, handle);
      return;
    }
  }
  delete table;
}

}  // extern "C"
