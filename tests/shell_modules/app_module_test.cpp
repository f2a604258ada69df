/*
 * Initialises the app and notification modules on one fake App and compares the reply of each
 * command in a table with the expected text. The identity replies match the Context given to the
 * App, and the permission commands answer as already granted.
 */
#include "module_fixture.hpp"

#include "shell/modules/app_module.hpp"
#include "shell/modules/notification_module.hpp"

namespace quorvel::shell::modules::testing {
namespace {

TEST(AppAndNotificationModules, AnswerTheIdentityAndAGrantedPermission)
{
    TempFolder folder;
    Context context;
    context.identifier = "app.quorvel.desktop";
    context.product_name = "Quorvel";
    context.version = "0.6.15";
    FakeApp app(context);
    AppModule identity;
    NotificationModule notification;
    ASSERT_TRUE(identity.initialise(app));
    ASSERT_TRUE(notification.initialise(app));

    struct Case {
        TableModule const& module;
        char const* command;
        // Compact JSON as dump() writes it: a string keeps its quotes, a boolean is the bare word
        // true.
        char const* reply;
    };
    Case const cases[] = {
        { identity, "plugin:app|name", R"("Quorvel")" },
        { identity, "plugin:app|version", R"("0.6.15")" },
        { identity, "plugin:app|identifier", R"("app.quorvel.desktop")" },
        { identity, "plugin:app|shell_version", R"("0.6.15")" },
        { notification, "plugin:notification|is_permission_granted", "true" },
        { notification, "plugin:notification|request_permission", R"("granted")" },
        { notification, "plugin:notification|permission_state", R"("granted")" },
    };
    for (auto const& c : cases) {
        // Names the command, because the rows share one failing line.
        SCOPED_TRACE(c.command);
        EXPECT_EQ(call(c.module, c.command, nlohmann::json::object()), c.reply);
    }
}

}
}
