#include "app/app.h"

#include <nlohmann/json.hpp>

namespace app {

AccountArea::AccountArea() = default;
AccountArea::AccountArea(AccountArea&&) noexcept = default;
AccountArea& AccountArea::operator=(AccountArea&&) noexcept = default;
AccountArea::~AccountArea() = default;

BoothArea::BoothArea() = default;
BoothArea::BoothArea(BoothArea&&) noexcept = default;
BoothArea& BoothArea::operator=(BoothArea&&) noexcept = default;
BoothArea::~BoothArea() = default;

EventsArea::EventsArea() = default;
EventsArea::EventsArea(EventsArea&&) noexcept = default;
EventsArea& EventsArea::operator=(EventsArea&&) noexcept = default;
EventsArea::~EventsArea() = default;

TemplatesArea::TemplatesArea() = default;
TemplatesArea::TemplatesArea(TemplatesArea&&) noexcept = default;
TemplatesArea& TemplatesArea::operator=(TemplatesArea&&) noexcept = default;
TemplatesArea::~TemplatesArea() = default;

App::App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

}  // namespace app
