/*
 * Constructs the shared base item with no parent; destruction is default.
 */
#include "items/sdrgraphicsitem.h"

SdrGraphicsItem::SdrGraphicsItem()
    : QGraphicsItem(nullptr)
{
}

SdrGraphicsItem::~SdrGraphicsItem() = default;
