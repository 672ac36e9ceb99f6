#pragma once

#include <QString>

class AppContext;
class QWidget;

// The seven details of a client agent that picking copies into the letter being edited.
struct ClientAgentFields {
    QString name;    // E_Client.Name    -> TxtAtrPerson (ArtName)
    QString sex;     // E_Client.Sex     -> CBXA_Sex     (A_Sex)
    QString age;     // E_Client.Age     -> TxtA_age     (A_age)
    QString branch;  // E_Client.Branch  -> TxtA_Bumen   (A_Bumen)
    QString duty;    // E_Client.Duty    -> TxtA_ZhiWu   (A_ZhiWu)
    QString company; // E_Client.Company -> TxtA_DW      (A_DW)
    QString cardId;  // E_Client.CardID  -> TxtCardCode  (A_CardCode)
};

// Manage keeps the register (the caller has checked "P5"); Pick chooses an agent for the letter editor.
enum class ClientMode { Manage = 0, Pick = 1 };

// The client-agent list, modal, for one use: true, with picked filled, when an agent was chosen.
bool ShowClient(AppContext& ctx, ClientMode mode, ClientAgentFields* picked = nullptr, QWidget* parent = nullptr);
