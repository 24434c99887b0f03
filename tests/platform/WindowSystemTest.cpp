#include "platform/Vstiles.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

// Before the application exists, the program turns X11 shared-memory images off; a value
// the environment already holds is left as it is.
TEST(WindowSystem, SharedMemoryImagesAreTurnedOffLeavingAGivenValue) {
    constexpr char kVariable[] = "QT_XCB_NO_MITSHM";
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet(kVariable) ? std::optional(qgetenv(kVariable)) : std::nullopt;
    struct Case {
        std::optional<QByteArray> before;
        QByteArray after;
    };
    const Case cases[] = {{std::nullopt, "1"}, {QByteArray("0"), "0"}, {QByteArray("1"), "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before->constData() : "unset");
        if (c.before) {
            qputenv(kVariable, *c.before);
        } else {
            qunsetenv(kVariable);
        }
        kelvora::platform::prepareWindowSystem();
        ASSERT_TRUE(qEnvironmentVariableIsSet(kVariable));
        EXPECT_EQ(qgetenv(kVariable), c.after);
    }
    if (saved) {
        qputenv(kVariable, *saved);
    } else {
        qunsetenv(kVariable);
    }
}
