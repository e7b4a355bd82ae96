/*
 * Builds the names and handles that identify a view, and moves models in and out of their
 * envelope. Handles and envelopes are filled through mutate() and then frozen, so callers receive
 * finished messages. Unpacking checks the packed type before it parses the bytes.
 */
#include "dockui/client/view_type.h"

#include <cctype>

#include "platform/toolkit/runtime/errors.h"

namespace ferrane::client {

std::string ToString(ViewKind kind) {
  switch (kind) {
    case ViewKind::kSkein:
      return "skein";
  }
  return "unknown";
}

std::string ViewTypeDescriptor::toString() const {
  return name + ": {id: \"" + id + "\", viewKind: " + ToString(viewKind) + "}";
}

std::string viewTypeId(const std::string& viewClass, const std::string& packagePath, const std::string& file) {
  return viewClass + " (/" + packagePath + "/lib/" + file + ")";
}

std::string viewTypeDescriptorName(const std::string& viewClass) {
  std::string name = viewClass;
  // Only the first letter changes: "NoteListView" gives "noteListViewDescriptor", and an empty
  // name gives just "Descriptor". The cast to unsigned char is needed because tolower is undefined
  // for negative char values.
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name + "Descriptor";
}

Ref<portals::ViewHandle> newSkeinViewHandle(const std::string& typeId,
                                            const Ref<impl::ViewHostInterfaceHandle>& hostHandle) {
  Ref<portals::ViewHandle> handle;
  impl::SkeinViewHandle* skein = handle.mutate()->MutableExtension(impl::SkeinViewHandle::skeinViewHandle);
  skein->set_typedescriptor(typeId);
  // A null host handle leaves the field unset, since dereferencing it has no message to copy.
  if (!hostHandle.isNull()) *skein->mutable_hosthandle() = *hostHandle;
  handle.freeze();
  return handle;
}

std::optional<impl::SkeinViewHandle> skeinViewHandleOf(const portals::ViewHandle& handle) {
  if (!handle.HasExtension(impl::SkeinViewHandle::skeinViewHandle)) return std::nullopt;
  return handle.GetExtension(impl::SkeinViewHandle::skeinViewHandle);
}

Ref<impl::Model> packModel(const google::protobuf::Message& model) {
  Ref<impl::Model> envelope;
  envelope.mutate()->mutable_clientmodel()->PackFrom(model);
  envelope.freeze();
  return envelope;
}

void unpackModel(const impl::Model& envelope, google::protobuf::Message& target) {
  const std::string& expected = target.GetDescriptor()->full_name();
  if (!envelope.has_clientmodel()) throw toolkit::FormatException("The model envelope holds no model; expected " + expected);
  const std::string& url = envelope.clientmodel().type_url();
  size_t slash = url.rfind('/');
  // Compares the whole text after the last slash: for "prefix/pkg.Note" the slash is at 6 and
  // "pkg.Note" must equal the expected name, so "pkg.NoteList" fails. A URL without a slash is
  // refused too.
  if (slash == std::string::npos || url.compare(slash + 1, std::string::npos, expected) != 0) {
    throw toolkit::FormatException("The model envelope holds " + url + ", not " + expected);
  }
  if (!envelope.clientmodel().UnpackTo(&target)) {
    throw toolkit::FormatException("The model envelope's bytes do not parse as " + expected);
  }
}

}  // namespace ferrane::client
