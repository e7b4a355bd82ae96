/*
 * Checks the image search messages from three sides: their wire format, the helpers that wrap an
 * item into an entry and a page, and the request types behind the interface descriptors. Messages
 * cross to and from protoc's text form, so the generated classes are held against the schema and
 * not against themselves. The helper tests follow a chain of parent ids from a top image down to
 * related ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/framework/interface.h"
#include "google/protobuf/empty.pb.h"
#include "google/protobuf/wrappers.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search_interfaces.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::image_search {
namespace {

using ::orrindale::api::client_op::ui::ImageItem;
using ZorvetId = ::zorvet::quarterdek::api::v1::common::images::ImageId;

// Built on the first call and never deleted, so no destructor runs at exit. The feature's own root
// must join the default ones before the tool is constructed with them.
dockui::protocol::testing::ProtocTool& Protoc() {
  static auto* tool = [] {
    std::vector<std::string> roots = dockui::protocol::testing::ProtocTool::dockuiRoots();
    roots.push_back(IMAGE_SEARCH_PROTO_ROOT);
    return new dockui::protocol::testing::ProtocTool(roots);
  }();
  return *tool;
}

const std::vector<std::string> kSchema = {"orrindale/ferrane/tidelantern/features/image_search/proto/image_search.proto"};

// Puts docid in the id and in the source name: Item("a") carries "site a", so a test can tell that
// more than the id was kept.
ImageItem Item(const std::string& docid) {
  ImageItem item;
  item.mutable_imageid()->set_encrypteddocid(docid);
  item.mutable_attribution()->set_sourcename("site " + docid);
  return item;
}

std::vector<std::string> Docids(const std::vector<ZorvetId>& path) {
  std::vector<std::string> docids;
  for (const ZorvetId& id : path) docids.push_back(id.encrypteddocid());
  return docids;
}

TEST(ImageSearchMessagesTest, ModelsTravelUnderTheirTags) {
  isproto::DetailListModel model;
  *model.add_pages() = _toImageDetailPage(_toModelImage(Item("a")));
  model.set_initiallyshownpageindex(3);
  // Decoding by schema prints fields under the names that belong to their tags, so a wrong tag
  // would show as another name or a bare number. The empty relatedImageList block matters: the
  // list is set, though empty, because this path has length 1, below the limit of 5.
  EXPECT_EQ(Protoc().decode("orrindale.ferrane.tidelantern.features.image_search.proto.DetailListModel",
                            model.SerializeAsString(), kSchema),
            "pages {\n  primaryImage {\n    id {\n      zorvetId {\n        encryptedDocid: \"a\"\n      }\n"
            "      primaryImageId {\n      }\n    }\n    data {\n      attribution {\n        sourceName: \"site a\"\n"
            "      }\n      imageId {\n        encryptedDocid: \"a\"\n      }\n    }\n  }\n  relatedImageList {\n  }\n}\n"
            "initiallyShownPageIndex: 3\n");

  // An outside encoder's request and results model read back field by field.
  isproto::OpenRelatedImageDetailViewRequest request;
  ASSERT_TRUE(request.ParseFromString(
      Protoc().encode("orrindale.ferrane.tidelantern.features.image_search.proto.OpenRelatedImageDetailViewRequest",
                      "pageIndex: 2 imageIndex: 7", kSchema)));
  EXPECT_EQ(request.pageindex(), 2);
  EXPECT_EQ(request.imageindex(), 7);
  isproto::SearchResultsModel results;
  ASSERT_TRUE(results.ParseFromString(
      Protoc().encode("orrindale.ferrane.tidelantern.features.image_search.proto.SearchResultsModel",
                      "imageList { images {} firstShownImageIndex: 1 } firstShownImageIndex: 4 featureTreeRef {}",
                      kSchema)));
  // The nested index is 1 and the outer one 4, so mixing up the two fields would fail. The blank
  // images block still counts as one element.
  EXPECT_EQ(results.imagelist().images_size(), 1);
  EXPECT_EQ(results.imagelist().firstshownimageindex(), 1);
  EXPECT_EQ(results.firstshownimageindex(), 4);
  EXPECT_TRUE(results.has_featuretreeref());
}

TEST(ImageSearchModelsTest, EntriesKeepTheItemAndTheChainOfTheirParents) {
  EXPECT_TRUE(zorvetIdPath(isproto::ImageId()).empty());

  const isproto::ImageEntry top = _toModelImage(Item("top"));
  EXPECT_EQ(top.data().attribution().sourcename(), "site top");
  // A top entry has its parent field set but without a web id in it, and its path then holds the
  // image alone.
  EXPECT_TRUE(top.id().has_primaryimageid());
  EXPECT_FALSE(top.id().primaryimageid().has_zorvetid());
  EXPECT_EQ(Docids(zorvetIdPath(top.id())), std::vector<std::string>{"top"});

  const isproto::ImageEntry related = _toModelImage(Item("related"), top.id());
  EXPECT_EQ(Docids(zorvetIdPath(related.id())), (std::vector<std::string>{"top", "related"}));

  // An item without an id still gets an entry (with an empty web id) that starts a path.
  const isproto::ImageEntry bare = _toModelImage(ImageItem());
  EXPECT_EQ(zorvetIdPath(bare.id()).size(), 1u);
}

TEST(ImageSearchModelsTest, OnlyPagesShallowerThanFiveMayShowRelatedImages) {
  isproto::ImageEntry entry = _toModelImage(Item("d1"));
  // Crosses the limit: depth 4 is the last page with a related list, depth 5 the first without.
  for (int depth = 1; depth <= 7; ++depth) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(zorvetIdPath(entry.id()).size(), static_cast<size_t>(depth));
    const isproto::ImageDetailPage page = _toImageDetailPage(entry);
    EXPECT_EQ(page.primaryimage().id().SerializeAsString(), entry.id().SerializeAsString());
    EXPECT_EQ(page.has_relatedimagelist(), depth < 5);
    // Reading an absent list yields the default message, so this holds for depths 5 to 7 too.
    EXPECT_EQ(page.relatedimagelist().images_size(), 0);
    // The current id becomes the parent, so the path grows by one: after the first round it is d1,
    // d2, the length that the ASSERT expects at depth 2.
    entry = _toModelImage(Item("d" + std::to_string(depth + 1)), entry.id());
  }
}

TEST(ImageSearchMessagesTest, EachMethodMakesItsRequestAndUnknownNamesAreRefused) {
  namespace p = ::orrindale::ferrane::tidelantern::features::image_search::proto;
  struct Case {
    const ferrane::InterfaceDescriptor* descriptor;
    std::vector<std::string> methods;
    std::string requestType;
  };
  // DetailListController has two rows because OpenRelatedImageDetailView takes its own request
  // type, while the other methods listed for it take an Int32Value.
  const Case cases[] = {
      {&p::SearchResultsControllerDescriptor::instance(), {"OpenImageDetail"}, "google.protobuf.Int32Value"},
      {&p::DetailListControllerDescriptor::instance(),
       {"RequestRelatedImages", "NotifyCurrentlyShownPage", "OpenAttributionLink"},
       "google.protobuf.Int32Value"},
      {&p::DetailListControllerDescriptor::instance(),
       {"OpenRelatedImageDetailView"},
       "orrindale.ferrane.tidelantern.features.image_search.proto.OpenRelatedImageDetailViewRequest"},
      {&p::SearchResultsCommandsDescriptor::instance(), {"ScrollLeft", "ScrollRight"}, "google.protobuf.Empty"},
      {&p::DetailListCommandsDescriptor::instance(),
       {"ScrollLeft", "ScrollUp", "ScrollRight", "ScrollDown", "Next", "Previous"},
       "google.protobuf.Empty"},
  };
  for (const Case& c : cases) {
    for (const std::string& method : c.methods) {
      SCOPED_TRACE(method);
      EXPECT_EQ(c.descriptor->createRequest(method)->GetDescriptor()->full_name(), c.requestType);
    }
    try {
      // The name is a prefix of OpenImageDetail, so a lookup that matched by prefix would be
      // caught in the first row.
      c.descriptor->createRequest("OpenImage");
      ADD_FAILURE() << "no error";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: OpenImage");
    }
  }
  EXPECT_EQ(p::DetailListControllerClient::unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.tidelantern.features.image_search.proto.DetailListController");
}

}  // namespace
}  // namespace dockui::features::cards::image_search
