using ZelvaEngine;

// The primitive scene's script (the builder's "--primitive-scene"): in Start it makes one
// primitive of every kind with GameObject.CreatePrimitive and prints what each got (mesh and
// material; the frame pictures' check also looks at the colliders in the player). The cube stays in view down and left of the sample quad, facing the
// camera; the others are put behind the camera.
public class SamplePrimitives : MonoBehaviour
{
    void Start()
    {
        foreach (PrimitiveType type in new[] { PrimitiveType.Sphere, PrimitiveType.Capsule, PrimitiveType.Cylinder,
                                               PrimitiveType.Cube, PrimitiveType.Plane, PrimitiveType.Quad })
        {
            GameObject go = GameObject.CreatePrimitive(type);
            MeshFilter filter = go.GetComponent<MeshFilter>();
            Mesh mesh = filter != null ? filter.sharedMesh : null;
            Renderer renderer = go.GetComponent<Renderer>();
            Material material = renderer != null ? renderer.sharedMaterial : null;
            System.Console.WriteLine("SamplePrimitives: " + go.name + " mesh " + (mesh != null ? mesh.name : "none") +
                                     " material " +
                                     (material != null ? material.name : "none") + " active " + go.activeSelf);
            go.transform.position = type == PrimitiveType.Cube ? new Vector3(-1.2f, -0.7f, 4.5f)
                                                                : new Vector3(0.0f, 0.0f, -100.0f);
        }
    }
}

// The features scene's "Sample Trail" mover: slides its game object from x = -0.9 to 0.9 over
// the first second, then holds it, so that its trail renderer leaves a band behind.
public class SampleTrailMover : MonoBehaviour
{
    private float m_Elapsed;

    void Update()
    {
        m_Elapsed += Time.deltaTime;
        float t = m_Elapsed > 1.0f ? 1.0f : m_Elapsed;
        Vector3 position = transform.position;
        transform.position = new Vector3(-0.9f + 1.8f * t, position.y, position.z);
    }
}
