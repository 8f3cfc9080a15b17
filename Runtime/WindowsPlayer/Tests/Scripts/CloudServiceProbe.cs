using System;
using ZelvaEngine.Cloud.Service;

// Managed calls of the cloud service over the manager of the sample data.
public static class CloudServiceProbe
{
    static string Catch(Action call)
    {
        try
        {
            call();
            return "no exception";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message;
        }
    }

    // Types without a service, the argument checks (before the destroyed-handler check), and
    // a disposed object.
    public static string Refusals()
    {
        CloudService none = new CloudService((CloudServiceType)0);
        CloudService beyond = new CloudService((CloudServiceType)3);
        CloudService service = new CloudService(CloudServiceType.Analytics);
        string result = Catch(() => none.Initialize("p")) + "|" + Catch(() => beyond.StopEventHandler()) + "|" +
                        Catch(() => none.QueueEvent(null, CloudEventFlags.None)) + "|" +
                        Catch(() => service.Initialize(null)) + "|" + Catch(() => service.StartEventHandler(null, 1, 1)) +
                        "|" + Catch(() => service.StartEventDispatcher(null, null)) + "|" +
                        Catch(() => service.SaveFile(null, "x")) + "|" + Catch(() => service.SaveFile("a", null)) + "|" +
                        Catch(() => service.SaveFileFromServer("a", null, null, null, null)) + "|" +
                        Catch(() => service.RestoreFile(null)) + "|" + service.StopEventHandler();
        service.Dispose();
        return result + "|" + Catch(() => service.PauseEventDispatcher());
    }

    // The service's files; a second object of the type shares the handler. Answers the
    // results and the service folder.
    public static string Files(string projectId)
    {
        CloudService service = new CloudService(CloudServiceType.Analytics);
        CloudService same = new CloudService(CloudServiceType.Analytics);
        string result = service.Initialize(projectId) + "|" + same.Initialize(projectId) + "|" +
                        service.SaveFile("notes.txt", "kept text") + "|" + same.RestoreFile("notes.txt") + "|" +
                        (service.RestoreFile("missing.txt") == null) + "|" + service.SaveFile("../outside.txt", "x") + "|" +
                        (service.serviceFolderName == same.serviceFolderName) + "|" + service.serviceFolderName;
        same.Dispose();
        service.Dispose();
        return result;
    }
}
