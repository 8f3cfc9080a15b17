using ZelvaEngine;
using ZelvaEngine.Advertisements;
using ZelvaEngine.Analytics;

// Managed calls of the ads and analytics settings over the managers of the sample data.
public static class SettingsProbe
{
    public static string Ads()
    {
        ZelvaAdsManager.SetPlatformEnabled((RuntimePlatform)5, false);
        ZelvaAdsManager.SetGameId((RuntimePlatform)8, "ios-game");
        string unsupported = ZelvaAdsManager.GetGameId((RuntimePlatform)0);
        return ZelvaAdsManager.enabled + "|" + ZelvaAdsManager.initializeOnStartup + "|" + ZelvaAdsManager.testMode + "|" +
               ZelvaAdsManager.IsPlatformEnabled((RuntimePlatform)5) + "|" + ZelvaAdsManager.GetGameId((RuntimePlatform)8) +
               "|[" + unsupported + "]";
    }

    public static string Analytics()
    {
        ZelvaAnalyticsManager.testEventUrl = "http://127.0.0.1/events";
        return ZelvaAnalyticsManager.enabled + "|" + ZelvaAnalyticsManager.initializeOnStartup + "|" +
               ZelvaAnalyticsManager.testMode + "|" + ZelvaAnalyticsManager.testEventUrl + "|[" +
               ZelvaAnalyticsManager.zelvaAdsId + "]|" + ZelvaAnalyticsManager.zelvaAdsTrackingEnabled;
    }

    // The analytics manager answers the device identifier of the player's system information.
    public static string DeviceIdentifier()
    {
        string identifier = ZelvaAnalyticsManager.deviceUniqueIdentifier;
        return identifier.Length + "|" + (identifier == SystemInfo.deviceUniqueIdentifier);
    }
}
