#include "gestures/Swipe.h"

Swipe::Swipe(int capacity, TouchesHandler* panel)
    : m_bSwipe(std::make_unique<BaseSwipe>(capacity, panel, this)) {}

Swipe::~Swipe() {
    m_bSwipe->setHandler(nullptr);
}
