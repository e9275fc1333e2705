#pragma once

#include "services/admin_service.h"

// Lets a test stand for a new process of the manager, which has not asked
// Windows about its rights yet, or for one that already knows the answer.
class AdminServiceTestAccess {
public:
    static void forgetAnswer() { AdminService::knownAnswer().reset(); }
    static void setAnswer(bool isAdministrator) { AdminService::knownAnswer() = isAdministrator; }
};
