// dockui/protocol/shared_values.h
//
// Protocol values that several features share:
// - _foregroundColor() and _backgroundColor(): the fixed colours of family-note
//   home-screen modules;
// - initMediaListStatus(): the visible range a media list reports before any
//   scrolling;
// - _convertNoteListToResultset() and _populateFunctionCallArgs(): a list of
//   notes as a result set and as the arguments of a function call.
//
// The shared values are made once, on first use, and handed out frozen: every
// use gets the same instance (sameAs), and mutate() on it throws a StateError.
// A caller that needs a changed value takes a copy().
//
// Example:
//   module.mutable_foregroundcolor()->CopyFrom(*_foregroundColor());
//   _foregroundColor().sameAs(_foregroundColor());   // true
//   _foregroundColor().mutate();                      // throws StateError
#pragma once

#include <google/protobuf/repeated_ptr_field.h>

#include <vector>

#include "dockui/framework/ref.h"
#include "knowledge_answers/intent_query.pb.h"
#include "knowledge_context.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/api/ui/cml/internal/primitives.pb.h"

namespace dockui::protocol {

using Notes = google::protobuf::RepeatedPtrField<orrindale::api::core_types::productivity::Note>;
using FunctionCallArgs = google::protobuf::RepeatedPtrField<knowledge_answers::intent_query::Argument>;

// _foregroundColor()
//
// The foreground of a family-note module: (232, 113, 10) as 8-bit channels,
// opaque.
const ferrane::Ref<orrindale::api::ui::cml::internal::primitives::Color>& _foregroundColor();

// _backgroundColor()
//
// The background of a family-note module: (255, 251, 225) as 8-bit channels,
// opaque.
const ferrane::Ref<orrindale::api::ui::cml::internal::primitives::Color>& _backgroundColor();

// initMediaListStatus()
//
// Items 0 to 2 visible: what a media carousel or list reports when first built.
const ferrane::Ref<knowledge_context::MediaListStatus>& initMediaListStatus();

// _convertNoteListToResultset()
//
// A new result set holding, in list order, one result per note with its note
// set to a copy of that note. An empty list gives an empty result set.
orrindale::api::core_types::productivity::Resultset _convertNoteListToResultset(const Notes& notes);
orrindale::api::core_types::productivity::Resultset _convertNoteListToResultset(
    const std::vector<orrindale::api::core_types::productivity::Note>& notes);

// _populateFunctionCallArgs()
//
// One argument per note, in list order: name "note_id", value a simple string
// value holding the note's metadata.encodedId. A note without metadata gives a
// string value that is set and empty.
//
// Example:
//   *call.mutable_argument() = _populateFunctionCallArgs(notes);
FunctionCallArgs _populateFunctionCallArgs(const Notes& notes);
FunctionCallArgs _populateFunctionCallArgs(const std::vector<orrindale::api::core_types::productivity::Note>& notes);

}  // namespace dockui::protocol
