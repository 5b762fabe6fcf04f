/*
 * Turns each page class into a factory that constructs it only when called with a builder core,
 * and returns these factories in one list whose order decides the order of the tabs.
 */
#include "PageRegistry.h"

#include "AdvancedPinRegPage.h"
#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"

namespace stimforge {

namespace {

template <class Page> PageFactory factory() {
    return [](BuilderCore& core) -> std::unique_ptr<StimulusPage> { return std::make_unique<Page>(core); };
}

} // namespace

std::vector<PageFactory> standardPageFactories() {
    return {
        factory<PinRegActionsPage>(),     factory<AdvancedPinRegPage>(), factory<ClockStimulusPage>(),
        factory<RegisterInjectionPage>(), factory<RegisterTracePage>(),
    };
}

} // namespace stimforge
