#pragma once

#include <optional>
#include <string>

#include "views/messages/MessagesData.h"

namespace qrv {

class Database;
class qrvDevice;

// A conversation gathered by address rather than by its group: every message of the backup's
// messages database whose address holds the key's characters in their order
// (MessagesData::LikePattern), and from 3.0 on every message whose recipient list does, whatever
// group it belongs to. The page builder that nothing calls reads it (Main::Display_ShowConvo1).
namespace AddressConversation {

// Those messages in date order, within `range` when given, each with its bubble texts (from 3.0
// on its shown parts and subject, MessagesData::MessageTexts). The pattern is bound. Progress is
// asked once per message, as MessagesData::Conversation asks it. DatabaseException when the
// query cannot run.
ConversationPage FromBackup(qrvDevice& device, Database& db, const std::string& key,
                            std::optional<MessageRange> range, const MessagesData::Progress& progress);

}  // namespace AddressConversation

}  // namespace qrv
