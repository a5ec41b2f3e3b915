// A source of the shell that includes a header of the member area above it: refused.
#include "app/members/member_cards.h"
