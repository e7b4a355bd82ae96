/*
 * Checks the values that cross the wire: statuses, interface ids, packed requests and responses,
 * and the references that hold messages. Errors are turned into a status that records the call, a
 * status can be wrapped in an exception and converted again at the next hop, and unpacking a
 * failed response raises it once more. Further tests cover the rules for building and describing
 * ids, and how references share, freeze and copy a message. The last ones compare hashing and
 * equality of ids used as map keys. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/ref.h"
#include "dockui/framework/status.h"
#include "ferrane/sidechannel.pb.h"

namespace ferrane {
namespace {

using util::task::Code;

TEST(StatusTest, ErrorKindsMapToCodesByTheirExactKind) {
  struct Case {
    std::exception_ptr error;
    int code;
  };
  // Codes are written as plain numbers, so a changed mapping cannot hide behind a renamed
  // constant. TypeError, FormatException and a plain std::runtime_error all end at 2.
  const Case cases[] = {
      {std::make_exception_ptr(toolkit::ArgumentError("a")), 3},
      {std::make_exception_ptr(toolkit::UnimplementedError("u")), 12},
      {std::make_exception_ptr(toolkit::UnsupportedError("u")), 12},
      {std::make_exception_ptr(toolkit::IndexError(1, 0)), 11},
      {std::make_exception_ptr(toolkit::RangeError("r")), 11},
      {std::make_exception_ptr(toolkit::OutOfMemoryError()), 8},
      {std::make_exception_ptr(toolkit::StateError("s")), 9},
      {std::make_exception_ptr(toolkit::AssertionError("a")), 13},
      {std::make_exception_ptr(toolkit::TimeoutException("t")), 4},
      {std::make_exception_ptr(toolkit::TypeError("t")), 2},
      {std::make_exception_ptr(toolkit::FormatException("f")), 2},
      {std::make_exception_ptr(std::runtime_error("own kind")), 2},
  };
  Call call;
  call.set_methodname("Init");
  for (const auto& c : cases) {
    Status status = StatusFromException(toolkit::AsyncError::From(c.error), &call);
    // Adds the error's text to a failure, which tells which row of the table broke.
    SCOPED_TRACE(status.message());
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), toolkit::ErrorText(c.error));
    // The rows supply no stack trace, yet the status must carry one.
    EXPECT_FALSE(status.stacktrace().empty());
    // An ASSERT, because reading calls(0) from an empty list would be invalid.
    ASSERT_EQ(status.calls_size(), 1);
    EXPECT_EQ(status.calls(0).methodname(), "Init");
  }
}

TEST(StatusTest, StatusErrorsKeepTheirStatusAndGainTheCall) {
  StatusException withTrace = StatusException::FromStatusCode(util::task::NOT_FOUND, "gone");
  withTrace.mutableStatus()->set_stacktrace("remote trace");
  Call a, b;
  a.set_methodname("A");
  b.set_methodname("B");
  // Imitates two hops: the first conversion records B, its result is wrapped in a new exception,
  // and the second conversion appends A. The code and the trace set at the start must survive
  // both.
  Status first = StatusFromException(toolkit::AsyncError::Of(withTrace), &b);
  StatusException wrapped(first);
  Status second = StatusFromException(toolkit::AsyncError::Of(wrapped), &a);
  EXPECT_EQ(second.code(), 5);
  EXPECT_EQ(second.stacktrace(), "remote trace");
  ASSERT_EQ(second.calls_size(), 2);  // the failing call first
  EXPECT_EQ(second.calls(0).methodname(), "B");
  EXPECT_EQ(second.calls(1).methodname(), "A");

  // When the status has no trace of its own, the one carried by the AsyncError is used. The
  // conversion also works without a call.
  toolkit::AsyncError noTrace = toolkit::AsyncError::Of(StatusException::FromStatusCode(util::task::INTERNAL, "x"));
  noTrace.stackTrace = toolkit::StackTrace::FromText("given trace");
  EXPECT_EQ(StatusFromException(noTrace).stacktrace(), "given trace");

  StatusException plain = StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, "bad");
  EXPECT_EQ(plain.status().code(), 3);
  EXPECT_EQ(plain.message(), "bad");
  EXPECT_FALSE(plain.status().has_stacktrace());
  EXPECT_EQ(plain.status().calls_size(), 0);
}

TEST(StatusTest, FromExceptionReturnsUnresolvedInterfacesUnchanged) {
  InterfaceId id;
  id.set_id("p.X");
  Call call;
  auto unresolved = std::make_exception_ptr(UnresolvedExportedInterfaceException(id));
  // Comparing exception_ptr values checks identity: the very same exception object must come back,
  // not an equal one.
  EXPECT_EQ(StatusException::FromException(toolkit::AsyncError::From(unresolved), &call), unresolved);
  auto set = std::make_exception_ptr(UnresolvedExportedInterfaceSetException(id));
  // The set variant is not passed through; it becomes a StatusException with NOT_FOUND and the
  // call recorded.
  auto converted = StatusException::FromException(toolkit::AsyncError::From(set), &call);
  EXPECT_NE(converted, set);
  const auto* status = toolkit::ErrorAs<StatusException>(converted);
  EXPECT_EQ(status->code(), util::task::NOT_FOUND);
  EXPECT_EQ(status->status().calls_size(), 1);
}

TEST(StatusTest, TextForms) {
  StatusException e = StatusException::FromStatusCode(util::task::NOT_FOUND, "missing");
  e.mutableStatus()->set_stacktrace("#0 here");
  // The call chain heading is printed even when there are no calls.
  EXPECT_EQ(e.toString(), "StatusException\n  Code: NOT_FOUND (5)\n  Message: missing\n  StackTrace:\n#0 here\n"
                          "  Call chain:\n");
  // A status may arrive with a number that has no Code. Then code() and toString() throw, but
  // message() still works, so the text is not lost.
  Status odd;
  odd.set_code(17);
  odd.set_message("still readable");
  StatusException unknown(odd);
  EXPECT_THROW(unknown.code(), toolkit::UsageError);
  EXPECT_THROW(unknown.toString(), toolkit::UsageError);
  EXPECT_EQ(unknown.message(), "still readable");
  EXPECT_FALSE(CodeValueOf(17).has_value());
  EXPECT_EQ(CodeValueOf(20), util::task::DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_);

  InterfaceId id;
  id.set_id("p.X");
  id.set_qualifier("q");
  UnresolvedExportedInterfaceException single(id);
  EXPECT_EQ(single.message(), "Failed to resolve interface with id: [p.X#q]");
  EXPECT_EQ(single.code(), util::task::NOT_FOUND);
  // The ending shared by both texts; only the sentence before it differs between a single
  // interface and a set.
  const std::string tail =
      "\nIf you did not create the deployment directly and instead you are using a ferrane_vantle_test or "
      "ferrane_standalone_view_app rule\nthen make sure that the agent is passed to their respective agents "
      "attribute on the build rule.\n";
  EXPECT_EQ(single.toString(), "Failed to resolve interface with id: [p.X#q]\n\nMake sure that your "
                               "ferrane_deployment contains an agent which exports the interface." + tail);
  EXPECT_EQ(UnresolvedExportedInterfaceSetException(id).toString(),
            "Failed to resolve interface set with id: [p.X#q]\n\nMake sure that your ferrane_deployment "
            "contains an agent which exports the interface into a set." + tail);
}

TEST(InterfaceIdTest, QualifiedInterfaceIdRules) {
  Ref<InterfaceId> frozen = MakeInterfaceId("p.X");
  frozen.freeze();
  // A frozen id with no qualifier to add is returned as the same object, since it can no longer
  // change.
  EXPECT_TRUE(QualifiedInterfaceId(std::nullopt, frozen).sameAs(frozen));
  Ref<InterfaceId> loose = MakeInterfaceId("p.X");
  // An id that is not frozen is copied instead, so later changes to either one do not reach the
  // other. The copy starts unfrozen.
  Ref<InterfaceId> fresh = QualifiedInterfaceId(std::nullopt, loose);
  EXPECT_FALSE(fresh.sameAs(loose));
  EXPECT_FALSE(fresh.frozen());
  EXPECT_TRUE(MessageEquals(*fresh, *loose));
  // An empty text qualifier counts as none and leaves the field unset.
  EXPECT_FALSE(QualifiedInterfaceId("p.X", nullptr, std::string(""))->has_qualifier());
  EXPECT_EQ(QualifiedInterfaceId(std::nullopt, frozen, std::string("<generated-qualifier-0>"))->qualifier(),
            "<generated-qualifier-0>");  // text qualifiers are not validated

  try {
    QualifiedInterfaceId("p.X", frozen);
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Exactly one of interfaceId and id must be set!");
  }
  // Giving neither form of id is refused just like giving both.
  EXPECT_THROW(QualifiedInterfaceId(std::nullopt, nullptr), toolkit::ArgumentError);
  try {
    QualifiedInterfaceId("p.X", nullptr, std::string("a"), std::string("b"));
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(),
              "At most one of \"qualifierString\", \"qualifierSymbol\" and \"qualifierAnnotation\" can be set");
  }
  // Long qualifiers are checked in one pass (a recursive matcher ran out of stack).
  const std::string longGood = "a" + std::string(200000, '.') + "b";
  // The only bad character is the last one, so the check must read the whole string to reject it.
  const std::string longBad = std::string(200000, 'a') + "-";
  // Accepted are the empty string, and names that start with a letter, go on with letters, digits,
  // underscores or dots, and do not end in a dot. Repeated dots inside are fine. The long string
  // is passed by c_str() so that the list has a single element type.
  for (const std::string good : {"a", "a_", "a.b.c", "A9", "", "a..b", "Z_9.x_", longGood.c_str()}) {
    EXPECT_NO_THROW(QualifiedInterfaceId("p.X", nullptr, std::nullopt, good)) << good.substr(0, 20);
  }
  // Each entry breaks one rule: a dot at the end, a digit, underscore or dot at the start, or a
  // character outside the allowed set, including non-ASCII bytes and a newline.
  for (const std::string bad : {"a.", "9a", "_a", "a-b", ".", "a b", "a\xc3\xa4", "a\nb", longBad.c_str()}) {
    try {
      // The qualifier goes in as the fourth argument, which is validated, unlike the third one
      // used above.
      QualifiedInterfaceId("p.X", nullptr, std::nullopt, std::string(bad));
      ADD_FAILURE() << bad.substr(0, 20);
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Invalid Ferrane Qualifier");
      EXPECT_EQ(e.name(), "Qualifier");
      EXPECT_EQ(e.value(), bad);
    }
  }
}

TEST(InterfaceIdTest, DisplayStringsAndHandleDescriptions) {
  Handle handle;
  handle.mutable_interfaceid()->set_id("p.X");
  EXPECT_EQ(DescribeHandle(handle), "Handle(interfaceId=p.X providerId=<none>)");
  handle.mutable_interfaceid()->set_qualifier("q");
  *handle.mutable_providerid() = MakeAgentProvider("agent:a");
  handle.mutable_instanceid()->set_id(42);
  EXPECT_EQ(DescribeHandle(handle), "Handle(interfaceId=p.X#q providerId=agent:a instanceId=42)");
  // The handle already names an agent; once an external id is set, the description names the host
  // instead.
  handle.mutable_providerid()->mutable_externalid()->set_id("host");
  EXPECT_EQ(DescribeProvider(handle), "external host");
}

TEST(PackingTest, UnpackResponseRaisesStatusesAndWrongTypes) {
  AgentId expected;
  expected.set_id("agent:a");
  // Round trip: the factory supplies the message type to unpack into, and the erased result is
  // cast back to read it.
  AnyRef ok = UnpackResponse(FactoryOf<AgentId>(), PackResponse(expected));
  EXPECT_EQ(ok.as<AgentId>()->id(), "agent:a");

  Response failed;
  failed.mutable_status()->set_code(9);
  failed.mutable_status()->set_message("host says no");
  failed.mutable_status()->set_stacktrace("\n#0 host frame");
  try {
    UnpackResponse(FactoryOf<AgentId>(), failed);
    ADD_FAILURE();
  } catch (const StatusException& e) {
    EXPECT_EQ(e.code(), util::task::FAILED_PRECONDITION);
    // The host's trace is moved to the end of the message and removed from the status, so it does
    // not appear in both.
    EXPECT_EQ(e.message(), "host says no\n#0 host frame");
    EXPECT_FALSE(e.status().has_stacktrace());
  }
  try {
    // A response of the wrong type raises a StatusException naming both types, while the request
    // side below raises a FormatException.
    UnpackResponse(FactoryOf<InterfaceId>(), PackResponse(expected));
    ADD_FAILURE();
  } catch (const StatusException& e) {
    EXPECT_EQ(e.code(), util::task::INVALID_ARGUMENT);
    EXPECT_EQ(e.message(), "The given response type URL \"type.googleapis.com/ferrane.AgentId\" does not match "
                           "the expected \"ferrane.InterfaceId\".");
  }
  InterfaceId target;
  EXPECT_THROW(UnpackRequest(PackRequest(expected), target), toolkit::FormatException);
  AgentId back;
  // The returned reference has a more general type, so the cast is valid only because the target
  // passed in is an AgentId.
  EXPECT_EQ(static_cast<AgentId&>(UnpackRequest(PackRequest(expected), back)).id(), "agent:a");
}

TEST(RefTest, FrozenMessagesRefuseChangesAndCopiesAreFree) {
  // A default Ref already holds a message, so it can be changed at once.
  Ref<Status> status;
  status.mutate()->set_code(3);
  status.freeze();
  EXPECT_THROW(status.mutate(), toolkit::StateError);
  // copy() makes a separate, unfrozen message: setting 4 there leaves the original at 3. Plain
  // assignment, as for `alias` below, shares the same message.
  Ref<Status> copy = status.copy();
  EXPECT_FALSE(copy.frozen());
  copy.mutate()->set_code(4);
  EXPECT_EQ(status->code(), 3);
  Ref<Status> alias = status;
  EXPECT_TRUE(alias.sameAs(status));
  EXPECT_TRUE(Ref<Status>::DefaultInstance().frozen());
  EXPECT_TRUE(Ref<Status>::DefaultInstance().sameAs(Ref<Status>::DefaultInstance()));

  AnyRef erased = copy;
  EXPECT_TRUE(erased.sameAs(AnyRef(copy)));
  EXPECT_TRUE(erased.as<Status>().sameAs(copy));
  // The erased reference remembers its message type, and asking for another one throws.
  EXPECT_THROW(erased.as<Call>(), toolkit::TypeError);
  erased.freeze();
  EXPECT_TRUE(copy.frozen());  // frozen in place, for every handle
  // A Ref may hold null; the error comes when it is read.
  EXPECT_THROW(Ref<Status>(nullptr).get(), toolkit::NullValueError);
}

TEST(RefTest, IdsAreMapKeysByValue) {
  std::unordered_map<InterfaceId, int, ProtoHash, ProtoEqual> map;
  map[*MakeInterfaceId("p.X")] = 1;
  // The same id with a qualifier is a different key, hence two entries.
  map[*MakeInterfaceId("p.X", std::string("q"))] = 2;
  EXPECT_EQ(map.at(*MakeInterfaceId("p.X")), 1);
  EXPECT_EQ(map.size(), 2u);
  EnvironmentId a, b;
  a.add_environmentid(1);
  b.add_environmentid(1);
  EXPECT_TRUE(MessageEquals(a, b));
  EXPECT_EQ(MessageHash(a), MessageHash(b));
  b.add_environmentid(2);
  EXPECT_FALSE(MessageEquals(a, b));
}

// The broker's tables compare ids field by field; they must agree with value
// equality on every pair, and equal ids must hash alike.
TEST(RefTest, TheBrokersIdKeysAgreeWithValueEquality) {
  // Adds a field the parser would not know, since such bytes can also take part in value equality.
  // The id is taken by value, so the caller's message stays as it was.
  auto withUnknown = [](InterfaceId id, const std::string& bytes) {
    id.mutable_unknown_fields()->AddLengthDelimited(9, bytes);
    return id;
  };
  // A qualifier that is set but empty differs in presence from one never set, and the same goes
  // for the unset and empty ids below.
  InterfaceId emptyQualifier = *MakeInterfaceId("p.X");
  emptyQualifier.set_qualifier("");
  InterfaceId unsetId;
  InterfaceId emptyId;
  emptyId.set_id("");
  // Equal ids appear twice as separate objects, so equality is tested beyond an element compared
  // with itself.
  const std::vector<InterfaceId> interfaces = {
      *MakeInterfaceId("p.X"), *MakeInterfaceId("p.X"), *MakeInterfaceId("p.Y"),
      *MakeInterfaceId("p.X", std::string("q")), emptyQualifier, unsetId, emptyId,
      withUnknown(*MakeInterfaceId("p.X"), "a"), withUnknown(*MakeInterfaceId("p.X"), "a"),
      withUnknown(*MakeInterfaceId("p.X"), "b")};
  // The ten ids give a hundred ordered pairs, so each pair is tried in both directions.
  for (const InterfaceId& a : interfaces) {
    for (const InterfaceId& b : interfaces) {
      SCOPED_TRACE(a.ShortDebugString() + " / " + b.ShortDebugString());
      EXPECT_EQ(IdEqual()(a, b), MessageEquals(a, b));
      // Hashes are compared for equal ids only, because unequal ones are allowed to collide.
      if (MessageEquals(a, b)) {
        EXPECT_EQ(IdHash()(a), IdHash()(b));
      }
    }
  }
  AgentId named, other, unset, empty;
  named.set_id("agent:a");
  other.set_id("agent:b");
  empty.set_id("");
  // The same checks for agent ids, again with a duplicate and with both the unset and the empty
  // id.
  const std::vector<AgentId> agents = {named, named, other, unset, empty};
  for (const AgentId& a : agents) {
    for (const AgentId& b : agents) {
      EXPECT_EQ(IdEqual()(a, b), MessageEquals(a, b)) << a.ShortDebugString() << " / " << b.ShortDebugString();
      if (MessageEquals(a, b)) {
        EXPECT_EQ(IdHash()(a), IdHash()(b));
      }
    }
  }
}

}  // namespace
}  // namespace ferrane
