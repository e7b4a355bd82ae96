/*
 * Checks the compiled Protobuf schema by reflection and on fresh message objects, without sending
 * or parsing anything. The first three tests ask the generated descriptor pool for messages,
 * extensions, enums and files by full name and compare what they find with tables written out by
 * hand, so a change to a listed entry has to be made in the table as well. The last two look at
 * one module's descriptor and at new messages for what names can't show: reserved numbers,
 * defaults, presence and the clearing of oneof members. The tests share no state except the pool,
 * which they only read.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>

#include "attentional_entities.pb.h"
#include "i18n/localization.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/api/params.pb.h"
#include "search/rendering/zembla/elements/theme.pb.h"
#include "speech/kelth.pb.h"
#include "speech/quell.pb.h"
#include "video.pb.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/client_op/ui/photo_favorite.pb.h"
#include "orrindale/api/client_op/ui/vertical/communication.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "orrindale/quillan/sdweb/proto/assistive_layer.pb.h"
#include "orrindale/api/core_types.pb.h"
#include "orrindale/api/events.pb.h"
#include "orrindale/liborrindale/display.pb.h"
#include "vorel/host.pb.h"

namespace {

using google::protobuf::DescriptorPool;

// Full names that travel inside packed Protobuf containers or across the host
// and runtime bridges: a wrong package breaks every peer.
TEST(ProtocolDescriptorTest, MessagesHaveTheirFullNames) {
  // Touch one message of each file so that its descriptors are registered.
  orrindale::api::ClientOp op;
  // A linker takes an object file from a static library only when something refers to it, and
  // these otherwise idle variables are such references. A generated file also refers to the files
  // it imports, so one variable can bring in several packages. When you add a name from a file
  // that none of them reaches, add a variable of one of its messages too.
  orrindale::api::events::ConversationStateEvent event;
  orrindale::liborrindale::display::OrrindaleEvent display;
  vorel::host::VorelMessage envelope;
  orrindale::api::core_types::TextStyle style;
  orrindale::api::client_op::ui::ImageItem item;
  attentional_entities::ClientEntityMention mention;
  i18n::localization::LocalizedTextProto text;
  orrindale::api::core_types::productivity::CommunalNotesArgs notes;
  orrindale::api::params::DisplayContextParams displayParams;
  orrindale::api::params::DialogStateParams dialogParams;
  speech::kelth::TtsServiceRequest tts;
  speech::quell::QuellRequest quell;
  video::VistreoSearchMediaActionsLogInfo logInfo;
  orrindale::api::client_op::ShowDialogProgressionArgs progression;
  orrindale::api::client_op::ScreenNavigationArgs navigation;
  orrindale::api::client_op::ui::ShowPhotoFavoriteStatusArgs favorite;
  orrindale::api::client_op::ui::vertical::communication::CommunicationArgs communication;
  orrindale::quillan::sdweb::proto::BrowserWindowAppletData applet;
  orrindale::quillan::sdweb::proto::AssistiveLayerData layer;
  search::rendering::zembla::elements::theme::ThemeMap themes;

  // Names are in the dotted form of the schema with no leading dot, and a nested message follows
  // its parent, as in ClientOp.Args. Entries such as IntentStateSignals.FieldSignalsEntry follow
  // protoc's pattern for a map field, which turns fieldSignals into a nested message
  // FieldSignalsEntry. Renaming such a field therefore breaks a name here although no message was
  // renamed.
  const char* const names[] = {
      "orrindale.api.Protobuf",
      "orrindale.api.ProtobufMapEntry",
      "orrindale.api.ClientOp",
      "orrindale.api.ClientOp.Args",
      "orrindale.api.ConversationParams",
      "orrindale.api.SupportedClientOp",
      "orrindale.api.ClientOpResult",
      "orrindale.api.ResponseCode",
      "orrindale.api.ClientInput",
      "orrindale.api.ClientInput.ParamsEntry",
      "orrindale.api.Interaction",
      "orrindale.api.ClientInteraction",
      "orrindale.api.SendVoicelessInteractionRequest",
      "orrindale.api.SendVoicelessInteractionResponse",
      "orrindale.api.VoicelessOptions",
      "orrindale.api.SynthesizeAndPlayTtsRequest",
      "orrindale.api.SynthesizeAndPlayTtsResponse",
      "orrindale.api.AppFlowTag",
      "orrindale.api.params.TriggerParams",
      "orrindale.api.events.ConversationStateEvent",
      "orrindale.api.events.ConversationStateEvent.OnConvStateEvent",
      "orrindale.api.events.ResponseEvent.OnTtsTimepoint",
      "orrindale.liborrindale.display.OrrindaleEvent.ConfigUpdateEvent.A11yOptions",
      "orrindale.api.Date",
      "orrindale.api.TimeOfDay",
      "orrindale.api.Timestamp",
      "orrindale.api.DateTime",
      "orrindale.api.core_types.Image",
      "orrindale.api.core_types.InteractiveElement",
      "orrindale.api.core_types.HomeScreenInteractiveElement.ExecuteAsUser",
      "orrindale.api.core_types.Endorsement",
      "orrindale.api.core_types.MediaBadge",
      "orrindale.api.core_types.SmartDisplayModuleState",
      "orrindale.api.core_types.UserVisibilityMetadata",
      "orrindale.api.core_types.Provider",
      "orrindale.api.core_types.CloudProviderInfo.AgentStyle",
      "orrindale.api.core_types.StyledText",
      "orrindale.api.core_types.StyledTextSpan",
      "orrindale.api.core_types.TextStyle",
      "orrindale.api.core_types.governed.Color",
      "orrindale.api.core_types.ui.VisualPunt",
      "orrindale.api.ui.cml.internal.primitives.Color",
      "orrindale.api.client_op.ui.ImageItem",
      "orrindale.api.client_op.ui.ImageItem.Attribution",
      "orrindale.api.client_op.ui.ImageItem.CropInfo",
      "orrindale.api.client_op.ui.ImageAnnotations.Search",
      "orrindale.api.client_op.ui.ShowImagesArgs",
      "zorvet.quarterdek.api.v1.common.images.ImageId",
      "zorvet.quarterdek.api.v1.common.images.Video",
      "geo_serving_proto.photos.ImageKey",
      "logs.feature.TreeRef",
      "attentional_entities.ClientEntityMention",
      "attentional_entities.SpatialProperties",
      "i18n.localization.LocalizedTextProto",
      "orrindale.api.core_types.productivity.CommunalNotesArgs.ShowAllNotes",
      "orrindale.api.core_types.productivity.Note",
      "orrindale.api.core_types.productivity.List",
      "orrindale.api.core_types.productivity.Resultset.CommunalTab",
      "orrindale.api.core_types.productivity.ReminderDisplayContext",
      "orrindale.api.params.AppContextParams",
      "orrindale.api.params.DisplayContextParams",
      "orrindale.api.params.PumiceDisplayContextParams.Interactable",
      "orrindale.api.params.FocusParams.ActiveConversation",
      "orrindale.api.params.DialogStateParams.DialogSnapshot",
      "orrindale.api.params.SuggestionsParams",
      "knowledge_answers.intent_query.FunctionCall",
      "knowledge_answers.intent_query.ArgumentValue",
      "nlp_semantic_parsing.IntentUpdate",
      "nlp_semantic_parsing.ArgumentUpdate",
      "quality.dialog_manager.DialogIntentState",
      "quality.dialog_manager.IntentStateSignals.FieldSignalsEntry",
      "knowledge_context.Display",
      "knowledge_context.Result",
      "nlp_semantic_parsing.models.media.MediaAnnotation",
      "nlp_semantic_parsing.models.media.DeeplinkInfo",
      "video.VistreoSearchMediaActionsLogInfo",
      "speech.kelth.TtsServiceRequest",
      "speech.kelth.ImpersonationIdInfo",
      "speech.SynthesisEngineSpecificRequest",
      "speech.quell.QuellRequest",
      "speech.tts.Say",
      // The packed argument types of the display client operations and applets.
      "orrindale.api.client_op.ui.ShowListCardArgs",
      "orrindale.api.client_op.ui.ShowListCardArgs.Item",
      "orrindale.api.client_op.ui.ShowListCardArgs.Item.TouchActions",
      "orrindale.api.client_op.ui.ShowListCardArgs.Item.KnowledgeEntityTypeInfo",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.Address",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.LocationCoordinates",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.GasStation.GasPrice",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.TransitStation.TransitLine",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.OpeningHours",
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs.StreetViewParams",
      "orrindale.api.client_op.ui.ShowLocalPlaceListArgs",
      "orrindale.api.client_op.ui.ShowLocalPlaceListArgs.Item.TouchActions",
      "orrindale.api.client_op.ui.ShowLocalPlaceListArgs.Item.ReservationBadge",
      "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs",
      "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs.Rating",
      "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs.Property",
      "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs.Attribution",
      "orrindale.api.client_op.ui.UiShowListArgs",
      "orrindale.api.client_op.ui.UiShowListArgs.ShowList",
      "orrindale.api.client_op.ui.ShowMediaBrowseArgs",
      "orrindale.api.client_op.ui.ShowMediaBrowseArgs.Item",
      "orrindale.api.client_op.ui.ShowPropertyAnswerArgs",
      "orrindale.api.client_op.ui.ShowPropertyAnswerArgs.TextAnswer",
      "orrindale.api.client_op.ui.ShowShelvesArgs",
      "orrindale.api.client_op.ui.Shelf",
      "orrindale.api.client_op.ui.ZemblaShelf",
      "orrindale.api.client_op.ui.ShowPhotoFavoriteStatusArgs",
      "orrindale.api.client_op.ui.RecentCommunalNotesModule",
      "orrindale.api.client_op.ui.HomeScreenModule",
      "orrindale.api.client_op.ui.HomeScreenModule.Header",
      "orrindale.api.client_op.ui.HomeScreenModule.Background",
      "orrindale.api.client_op.ui.VisibilityConditions",
      "orrindale.api.client_op.ui.VisibilityConditions.ActiveStateDuration",
      "orrindale.api.client_op.ui.ShowFallbackOptionArgs",
      "orrindale.api.client_op.ui.SuggestedQueryCandidate",
      "orrindale.api.client_op.ui.CancelableInteraction",
      "orrindale.api.client_op.ui.SetUserProfileArgs",
      "orrindale.api.client_op.ui.SetUserProfileArgs.UserProfile",
      "orrindale.api.client_op.ui.RemindersDisplayArgs",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.CreateReminderData",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.SingleReminderData",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.AllRemindersData",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.AllRemindersData.ReminderTab",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.ActionChip",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.Location",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder.TimeHeader",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder.LocationHeader",
      "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder.RecurrenceHeader",
      "orrindale.api.client_op.ShowDialogProgressionArgs",
      "orrindale.api.client_op.DialogEntry",
      "orrindale.api.client_op.ShowVoiceDisambiguationCardArgs",
      "orrindale.api.client_op.ScreenNavigationArgs",
      "orrindale.api.client_op.ui.vertical.communication.CommunicationArgs",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.Sender",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.Transcription",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.Illustration",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.DigitalObject",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.Recipient",
      "orrindale.api.client_op.ui.vertical.communication.ShowVossiterConfirmationCardArgs.Button",
      "orrindale.quillan.sdweb.proto.AssistiveLayerData",
      "orrindale.quillan.sdweb.proto.Suggestion",
      "orrindale.quillan.sdweb.proto.NavigationChip",
      "orrindale.quillan.sdweb.proto.BrowserWindowAppletData",
      "orrindale.quillan.sdweb.proto.PrepareReadAloud",
      "orrindale.quillan.sdweb.proto.Reload",
      "orrindale.quillan.sdweb.proto.SendToPhone",
      "orrindale.quillan.sdweb.proto.Zoom",
      "orrindale.quillan.sdweb.proto.ReadAloudSnippet",
      "orrindale.quillan.sdweb.proto.ReadAloud",
      "orrindale.quillan.sdweb.proto.PrepareAssistiveBrowsing",
      // Foreign messages that the arguments carry.
      "logs.TidelanternHomeScreenData",
      "logs.TidelanternHomeScreenData.ModuleData",
      "search.rendering.zembla.elements.ElementsOutput",
      "search.rendering.zembla.elements.DataStoreMutation",
      "search.rendering.zembla.elements.theme.ThemeMap.ThemesEntry",
      "vistreo.elements.templates.proto.EMLParcel",
  };
  // The generated pool holds the descriptors of the .proto files linked into this binary, so a hit
  // shows that the type is compiled in here and not merely that some schema declares it.
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (const char* name : names) {
    // The lookup gives null for an unknown name and also for a name that belongs to something
    // else, such as an enum. EXPECT lets the loop go on, so one run lists all the missing names,
    // and the streamed name tells which one failed, since a null pointer alone would not.
    EXPECT_NE(pool->FindMessageTypeByName(name), nullptr) << name;
  }
  // The loop above goes from a string to a descriptor; this goes from a C++ class to its name. It
  // ties the nested C++ spelling ClientOp::Args to the dotted schema name, a link that a lookup by
  // string can't show.
  EXPECT_EQ(orrindale::api::ClientOp::Args::descriptor()->full_name(), "orrindale.api.ClientOp.Args");

  // An extension is known on the wire by its number within the extended message; its own name is
  // not sent. With a changed number, a peer would keep the payload as an unknown field instead of
  // reading it, so number and payload type are pinned together.
  struct Extension {
    const char* extendee;
    int number;
    const char* type;
  };
  // A number has to be unique only within one extendee. knowledge_context.Result is listed twice,
  // under 390502231 and 322628738, while the 2 of DataStoreMutationPayload could be used again by
  // another message.
  const Extension extensions[] = {
      {"knowledge_context.Result", 390502231,
       "orrindale.api.core_types.productivity.ReminderDisplayContext"},
      {"speech.SynthesisEngineSpecificRequest", 26855169, "speech.quell.QuellRequest"},
      {"knowledge_context.Result", 322628738, "orrindale.api.core_types.productivity.Metadata"},
      {"search.rendering.zembla.elements.DataStoreMutationPayload", 2,
       "search.rendering.zembla.elements.theme.ThemeMap"},
  };
  for (const Extension& e : extensions) {
    const auto* extendee = pool->FindMessageTypeByName(e.extendee);
    // The next lookup takes this descriptor as part of its key and must not get null, so a missing
    // extendee ends the test here and the later rows are not checked.
    ASSERT_NE(extendee, nullptr) << e.extendee;
    // Extensions are not among the extendee's own fields, so the pool is asked with the pair of
    // extendee and number. It finds the extension whichever linked file declares it.
    const auto* field = pool->FindExtensionByNumber(extendee, e.number);
    ASSERT_NE(field, nullptr) << e.extendee;
    // The message type of a scalar or enum field is null, so each row of the table must name an
    // extension that carries a message.
    EXPECT_EQ(field->message_type()->full_name(), e.type);
  }
}

// The whole list is compared, so adding, removing, renaming, renumbering or moving a value of a
// listed enum fails the test. Order has an effect of its own: a proto2 enum field without a stated
// default reads as the first declared value. For RequestSource that would be UI_PRESS, yet
// DefaultsAndPresenceFollowTheSchema expects OTHER, so that field states its default.
TEST(ProtocolDescriptorTest, EnumsDeclareTheirValuesInOrder) {
  struct Case {
    const char* enumName;
    std::string values;  // number:name, in declaration order
  };
  // The adjacent literals of a row join into one string, so a piece that is followed by another
  // must end with a space; otherwise "5:NOT_FOUND" and "6:ALREADY_EXISTS" would run together and
  // the comparison would fail. Keep the schema's order and don't sort by number: UNAUTHENTICATED
  // is 16 but stands between 7 and 8.
  const Case cases[] = {
      {"orrindale.api.ResponseCode.Status",
       "0:OK 1:CANCELLED 2:UNKNOWN 3:INVALID_ARGUMENT 4:DEADLINE_EXCEEDED 5:NOT_FOUND "
       "6:ALREADY_EXISTS 7:PERMISSION_DENIED 16:UNAUTHENTICATED 8:RESOURCE_EXHAUSTED "
       "9:FAILED_PRECONDITION 10:ABORTED 11:OUT_OF_RANGE 12:UNIMPLEMENTED 13:INTERNAL "
       "14:UNAVAILABLE 15:DATA_LOSS 17:IGNORE 18:ABORT_SUBSEQUENT_EXECUTION "
       "20:DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_"},
      {"orrindale.api.VoicelessOptions.RequestSource",
       "1:UI_PRESS 2:OTHER 3:ROUTINE_RECONNECT 4:HOT_QUERIES"},
      {"orrindale.api.events.ConversationStateEvent.OnConvStateEvent.State",
       "0:UNKNOWN 1:IDLE 2:LISTENING 7:START_OF_SPEECH 8:END_OF_SPEECH 3:THINKING "
       "9:EXECUTING 4:TTS_PLAYING 5:ERROR"},
      {"speech.kelth.TtsServiceRequest.Encoding",
       "1:LINEAR_16BIT 2:MULAW 12:ALAW 4:MP3 8:MP3_64KBPS 3:SPEEX 5:SPEEX_WITH_HEADER_BYTE "
       "6:SPEEX_IN_OGG 7:OPUS_IN_OGG 9:OPUS_24KBPS_IN_OGG 10:OPUS_16KBPS_IN_OGG "
       "11:OPUS_12KBPS_IN_OGG 13:OPUS_16KBPS_CONTAINERLESS 14:OPUS_24KBPS_CONTAINERLESS "
       "15:OPUS_32KBPS_CONTAINERLESS"},
      {"knowledge_context.TidelanternForegroundPage",
       "0:UNKNOWN 1:LOW_LIGHT 2:AMBIENT 3:YOUR_DAY 4:SMART_HOME 5:MEDIA 6:COMMS 7:EXPLORE "
       "8:HEALTH 9:FAMILY 10:WELLNESS 11:MARKETING 12:APPS 13:LANGUAGES 14:PHOTOS 15:GAMES "
       "17:WATCH 18:LISTEN 16:ACTIVITY"},
      {"orrindale.api.client_op.ui.HomeScreenModule.DataType",
       "0:UNDEFINED_DATA_TYPE 1:ONGOING 2:NOTIFICATION 3:COMMUTE 4:AGENDA 5:FAMILY_NOTE 6:VIDEO_NEWS "
       "7:MUSIC_RECOMMENDATION 8:VIDEO_RECOMMENDATION 99:FITNESS_VIDEO_RECOMMENDATION "
       "108:MEDITATION_VIDEO_RECOMMENDATION 9:PODCASTS 10:SUGGESTIONS 11:EXPLORE 12:RECIPE_RECOMMENDATION "
       "13:SEASONAL_RECIPE_RECOMMENDATION 14:FITNESS 15:SLEEP 16:UPCOMING_BILLS 17:UPCOMING_RESERVATIONS "
       "18:UPCOMING_FLIGHTS 19:UPCOMING_PACKAGES 20:ALARMS 21:EVENT_RECOMMENDATION 22:VISTREO_TV_RECOMMENDATION "
       "23:ANNOUNCEMENT 24:PHOTOS 116:PHOTOS_MEMORIES 125:PHOTOS_MEMORIES_OPTIN 25:YOUR_FAVORITE_PERSON "
       "26:ROUTINE 27:SPORT 35:RECENT_COMMUNAL_NOTES"},
      {"orrindale.api.client_op.ui.ShowLocalPlaceArgs.CategoricalType",
       "0:CATEGORICAL_TYPE_UNSPECIFIED 1:MEDIA_RICH 2:LEAN 3:COMMODITY 4:CHAIN 5:DEPARTMENT_DIRECTORY 6:HOTELS "
       "7:HOTELS_CHAIN 8:TRANSIT 9:DINING 10:SHOPPING 11:PARKING 12:RECOMMEND 13:SERVICES 16:COVID19 "
       "17:FUNDRAISING 18:BIKESHARE"},
      {"orrindale.api.client_op.ScreenNavigationArgs.Control",
       "0:UNKNOWN_CONTROL 1:BACK 2:CLOSE 3:FORWARD 4:HOME 5:SCROLL_DOWN 6:SCROLL_LEFT 7:SCROLL_RIGHT "
       "8:SCROLL_UP 9:PREVIOUS 10:NEXT 11:PLAY 12:PAUSE 13:STOP 14:AMBIENT 15:CLICK 16:HOME_CONTROL "
       "17:RELOAD 18:ZOOM_IN 19:ZOOM_OUT 20:ENTER"},
      {"orrindale.api.client_op.ShowDialogProgressionArgs.DialogState",
       "0:UNKNOWN_DIALOG_STATE 1:PROMPT 2:ASK_CONFIRMATION 3:COMPLETE 4:CANCELLED 5:ASK_CHANGE"},
      {"orrindale.api.client_op.ui.RemindersDisplayArgs.ActionChip.ChipType",
       "0:CHIP_TYPE_UNKNOWN 1:CHIP_TYPE_CUSTOM 2:CHIP_TYPE_CHANGE_TITLE 3:CHIP_TYPE_CHANGE_TIME "
       "4:CHIP_TYPE_MARK_AS_DONE 5:CHIP_TYPE_DELETE 6:CHIP_TYPE_CHANGE_RECURRENCE 7:CHIP_TYPE_DISMISS "
       "8:CHIP_TYPE_MARKED_AS_DONE 9:CHIP_TYPE_SNOOZE"},
      {"nlp_semantic_parsing.models.media.DeeplinkInfo.Platform",
       "0:UNKNOWN_PLATFORM 1:CORVANE_PLATFORM 2:RECEIVER_AUDIO 3:RECEIVER_VIDEO 4:IOS_PLATFORM "
       "5:DESKTOP_WEB 6:MOBILE_WEB 7:TESSALINE 8:CORVANE_TV 10:KAIOS_PLATFORM 11:MEDIA_3P_DEVICE"},
  };
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (const Case& c : cases) {
    const auto* e = pool->FindEnumTypeByName(c.enumName);
    // The loop below dereferences the descriptor, so an unknown enum has to end the test instead
    // of only being noted.
    ASSERT_NE(e, nullptr) << c.enumName;
    std::string got;
    // The index is the position in the declaration, not the enum number. In ResponseCode.Status,
    // value(8) is UNAUTHENTICATED, whose number is 16, so the ninth piece built is
    // "16:UNAUTHENTICATED". Looking values up by number would lose the order that this test is
    // about.
    for (int i = 0; i < e->value_count(); ++i) {
      // The separator goes before each value but the first, so the result has no trailing space,
      // just like the last literal of each row.
      if (i > 0) got += ' ';
      got += std::to_string(e->value(i)->number()) + ":" + e->value(i)->name();
    }
    // One comparison per enum prints both complete lists on failure, which shows a moved value
    // more clearly than a mismatch at a single index would. EXPECT lets the other enums be checked
    // as well.
    EXPECT_EQ(got, c.values) << c.enumName;
  }
}

// Syntax decides presence and whether unknown enum numbers stay in the field.
TEST(ProtocolDescriptorTest, ArgumentMessagesHaveTheirSyntax) {
  using google::protobuf::FileDescriptor;
  struct Case {
    const char* message;
    FileDescriptor::Syntax syntax;
  };
  // Take an enum number 99 from a newer peer. A proto3 message such as ScreenNavigationArgs keeps
  // 99 in a Control field, while a proto2 message such as ShowDialogProgressionArgs leaves a
  // DialogState field unset and puts 99 among its unknown fields. Code that reads these messages
  // has to handle the two outcomes differently, so a change of syntax is a change of behaviour
  // even when no field changes.
  const Case cases[] = {
      {"orrindale.api.client_op.ui.ShowPhotoFavoriteStatusArgs", FileDescriptor::SYNTAX_PROTO3},
      {"orrindale.api.client_op.ScreenNavigationArgs", FileDescriptor::SYNTAX_PROTO3},
      {"orrindale.quillan.sdweb.proto.AssistiveLayerData", FileDescriptor::SYNTAX_PROTO3},
      {"orrindale.quillan.sdweb.proto.Suggestion", FileDescriptor::SYNTAX_PROTO3},
      {"orrindale.quillan.sdweb.proto.NavigationChip", FileDescriptor::SYNTAX_PROTO3},
      {"orrindale.quillan.sdweb.proto.BrowserWindowAppletData", FileDescriptor::SYNTAX_PROTO2},
      {"orrindale.quillan.sdweb.proto.PrepareAssistiveBrowsing", FileDescriptor::SYNTAX_PROTO2},
      {"orrindale.api.client_op.ShowDialogProgressionArgs", FileDescriptor::SYNTAX_PROTO2},
      {"orrindale.api.client_op.ui.HomeScreenModule", FileDescriptor::SYNTAX_PROTO2},
      {"orrindale.api.client_op.ui.vertical.communication.CommunicationArgs", FileDescriptor::SYNTAX_PROTO2},
  };
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (const Case& c : cases) {
    const auto* descriptor = pool->FindMessageTypeByName(c.message);
    ASSERT_NE(descriptor, nullptr) << c.message;
    // Syntax belongs to the .proto file, not to the message, so messages of one file share it.
    // ShowPhotoFavoriteStatusArgs is proto3 and HomeScreenModule is proto2 although both are in
    // orrindale.api.client_op.ui, so they have to stay in separate files.
    EXPECT_EQ(descriptor->file()->syntax(), c.syntax) << c.message;
  }
}

// The module content is one oneof whose only carried member is 53; its 74 other
// numbers are reserved, so no later field can take one of them.
TEST(ProtocolDescriptorTest, HomeScreenModuleReservesTheOtherContentNumbers) {
  const auto* module = orrindale::api::client_op::ui::HomeScreenModule::descriptor();
  // Reflection wants the field name exactly as the schema spells it, in camel case here, while the
  // generated C++ accessors are all lower case.
  const auto* content = module->FindFieldByName("recentCommunalNotes");
  ASSERT_NE(content, nullptr);
  // A field outside a oneof gives null here, which the next line would dereference. The module is
  // proto2, where a plain optional field gets no synthetic oneof, so a result means a oneof that
  // the schema itself declares.
  ASSERT_NE(content->containing_oneof(), nullptr);
  EXPECT_EQ(content->containing_oneof()->field_count(), 1);
  EXPECT_EQ(content->number(), 53);
  // Adds up how many numbers the reserved ranges cover, not how many ranges there are, so the
  // total stays the same if neighbouring numbers are written as one range or as several.
  int reserved = 0;
  for (int i = 0; i < module->reserved_range_count(); ++i) {
    const auto* range = module->reserved_range(i);
    // The end of a message's reserved range is exclusive. A single reserved 35 is held as start 35
    // and end 36 and adds 1; "10 to 12" would be held as 10 and 13 and add 3. The inner loop uses
    // the same half-open bounds.
    reserved += range->end - range->start;
    for (int n = range->start; n < range->end; ++n) EXPECT_EQ(module->FindFieldByNumber(n), nullptr) << n;
  }
  EXPECT_EQ(reserved, 74);
  // The total alone would accept a different set of 74 numbers, so a few are checked by value: 35
  // and 111 must be reserved, 53 must not be because the carried member uses it, and 58 must not
  // be either. When another content member is carried, its number leaves the reserved set and the
  // counts 74 and 1 above change with it.
  EXPECT_TRUE(module->IsReservedNumber(35));
  EXPECT_TRUE(module->IsReservedNumber(111));
  EXPECT_FALSE(module->IsReservedNumber(53));
  EXPECT_FALSE(module->IsReservedNumber(58));
  // Unpacked elements each go out with their own tag, while packed ones share one length-delimited
  // record. Protobuf parsers accept both forms, but the bytes differ, so an added packed option
  // would change what this module serializes to.
  EXPECT_FALSE(module->FindFieldByName("allowedPresentationLayers")->is_packed());
}

// A getter on an unset field returns the schema's default without making the field present. The
// cases below therefore check value and presence separately, because a reader that looks only at
// the value can't tell a default from a value that was sent.
TEST(ProtocolDescriptorTest, DefaultsAndPresenceFollowTheSchema) {
  orrindale::api::SupportedClientOp op;
  EXPECT_EQ(op.version(), 1);
  EXPECT_FALSE(op.has_version());
  orrindale::api::VoicelessOptions options;
  // OTHER is neither the first declared value nor number zero, so this holds only while the schema
  // states the default explicitly.
  EXPECT_EQ(options.source(), orrindale::api::VoicelessOptions::OTHER);
  EXPECT_FALSE(options.has_source());

  // The host's optional ids report absence, not zero.
  vorel::host::client_op::ClientOpRequest request;
  EXPECT_FALSE(request.has_interactionid());
  // Storing zero marks the field as present even though the getter returned zero before as well.
  // Code that fills in a request must leave the id alone when there is none, since writing 0 sends
  // an id of 0.
  request.set_interactionid(0);
  EXPECT_TRUE(request.has_interactionid());

  // The two colours differ only in the default of alpha.
  EXPECT_EQ(orrindale::api::core_types::CloudProviderInfo::AgentStyle().backgroundcolor().alpha(), 1.0f);
  // Neither message has its colour set, so both getters return a default instance: an untouched
  // background colour reads as alpha 1 and an untouched text colour as alpha 0. Copying one colour
  // type into the other field by field has to carry alpha explicitly, or the meaning of an unset
  // alpha changes.
  EXPECT_EQ(orrindale::api::core_types::TextStyle().color().alpha(), 0.0f);

  // Setting one member of the oneof clears the other; the field outside it stays.
  orrindale::api::core_types::HomeScreenInteractiveElement element;
  // This field is set first, so that the last check can show it surviving both changes of the
  // oneof that follow.
  element.mutable_interactiveelement()->set_interactionloggingid("id");
  element.mutable_executeasuser()->set_obfuscatedhollinid("user");
  // Takes the oneof over from executeAsUser, whose content is dropped at this point. Code that
  // needs both values has to read the first one before setting the second.
  element.mutable_showpunt()->set_primarytext("punt");
  EXPECT_FALSE(element.has_executeasuser());
  EXPECT_EQ(element.multiuserExecution_case(),
            orrindale::api::core_types::HomeScreenInteractiveElement::kShowPunt);
  EXPECT_EQ(element.interactiveelement().interactionloggingid(), "id");
}

}  // namespace
