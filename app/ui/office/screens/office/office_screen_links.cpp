// The practice page's link tiles (own sender domain, bank) and its questionnaire PIN card.

#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/views/link_tiles.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/office/screens/office/views/questionnaire_pin_section.h"
#include "platform/async/detach.h"

// Creates the two tiles and the PIN card. details_ has to exist before this runs, and
// renderLinks() dereferences all three pointers, so it has to come later.
void OfficeScreen::buildLinks()
{
    // The callbacks keep this plain pointer, so they depend on the screen's viewModel_ holding the
    // object for as long as a tile can be clicked.
    OfficeViewModel* vm = viewModel_.get();
    domainTile_ = new EmailDomainTile({.onConnect = [vm] { detach(vm->connectEmailDomain()); },
                                       .onShowDns = [vm] { detach(vm->showEmailDomainDns()); },
                                       .onDisconnect = [vm] { detach(vm->disconnectEmailDomain()); }});
    bankTile_ = new BankLinkTile({.onConnect = [vm] { detach(vm->connectBankAccount()); },
                                  .onDisconnect = [vm] { detach(vm->disconnectBankAccount()); }});
    details_->setLinkTiles(domainTile_, bankTile_);
    pinCard_ = new QuestionnairePinSection([vm] { detach(vm->setQuestionnairePin()); });
}

// Pushes the current state into the tiles. Without a loaded practice row, status and domain go out
// as nullopt.
void OfficeScreen::renderLinks()
{
    const OfficeState& s = viewModel_->state();
    const std::optional<Office>& office = s.office;
    // A missing record list and an empty one both give hasDnsRecords false.
    domainTile_->setValues({.status = office ? office->emailDomainStatus : std::nullopt,
                            .domain = office ? office->emailDomain : std::nullopt,
                            .connecting = s.emailDomainConnecting,
                            .cloudflareUsed = s.emailDomainCloudflareUsed,
                            .hasDnsRecords = s.emailDomainDnsRecords && !s.emailDomainDnsRecords->empty()});
    bankTile_->setValues({.status = office ? office->bankConnectionStatus : std::nullopt,
                          .pending = viewModel_->isBankLinkPending(),
                          .connecting = s.bankConnecting});
    // Setting the PIN hangs on the right to manage user roles.
    pinCard_->setValues({.hasPin = s.hasQuestionnairePin, .canSet = viewModel_->canManageUserRoles()});
}
